// The recent files list on a null machine: its folder, its files and the
// time of a play are the machine's, so the list is made and read in memory
// at a date the test chooses.
#include <gtest/gtest.h>

#include "app/RecentFiles.h"
#include "runtime/MachineFiles.h"

namespace {

TEST(RecentFiles, APlayIsNotedInTheMachinesDataFolderAtItsDate) {
  const auto files = vl::MakeNullFiles();
  // 2026-12-09 05:00:00 UTC.
  const auto env = vl::MakeNullEnv({{"XDG_DATA_HOME", "/tmp/data"}}, 1796792400LL * 1000000000LL);
  vl::MachineFilesScope machine(*files, *env);
  ASSERT_EQ(files->WriteWhole("/tmp/quiz.pkg", "package"), 0);
  EXPECT_EQ(vl::RecentFilesPath(), "/tmp/data/recently-used.xbel");
  ASSERT_TRUE(vl::AddRecentPublication("/tmp/quiz.pkg"));
  ASSERT_TRUE(vl::AddRecentPublication("/tmp/quiz.pkg"));
  const auto recent = vl::RecentPublications();
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(recent[0].path, "/tmp/quiz.pkg");
  EXPECT_EQ(recent[0].visited, "2026-12-09T05:00:00.000Z");
  EXPECT_EQ(recent[0].count, 2);
  // A file that is gone is left out.
  ASSERT_EQ(files->Remove("/tmp/quiz.pkg"), 0);
  EXPECT_TRUE(vl::RecentPublications().empty());
}

}  // namespace
