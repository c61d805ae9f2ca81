#include "platform/PrivateTemp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

TEST(PrivateTemp, MakesAFolderOnlyTheUserCanReachAndRefusesALink) {
  char templ[] = "/tmp/vl-privtemp-XXXXXX";
  ASSERT_NE(::mkdtemp(templ), nullptr);
  const std::string base = templ;
  const std::string own = base + "/vellion-" + std::to_string(::getuid());

  std::string made = vl::PrivateTempFolderIn(base);
  EXPECT_EQ(made, own);
  struct stat st{};
  ASSERT_EQ(::lstat(made.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(vl::PrivateTempFolderIn(base), own);  // reused

  // A folder open to others, or a link planted under the name, is not used.
  ::chmod(own.c_str(), 0777);
  std::string other = vl::PrivateTempFolderIn(base);
  EXPECT_NE(other, own);
  EXPECT_FALSE(other.empty());
  std::filesystem::remove_all(own);
  std::filesystem::create_directory_symlink("/tmp", own);
  std::string fromLink = vl::PrivateTempFolderIn(base);
  EXPECT_NE(fromLink, own);
  EXPECT_FALSE(fromLink.empty());
  std::filesystem::remove_all(base);
}

// Each run's folder is fresh and private; a later start removes the folders
// of runs that are gone (their lock free), and only those.
TEST(PrivateTemp, RunFoldersAreFreshAndThoseOfEndedRunsAreSwept) {
  namespace fs = std::filesystem;
  char templ[] = "/tmp/vl-runfolder-XXXXXX";
  ASSERT_NE(::mkdtemp(templ), nullptr);
  const std::string base = templ;
  int liveLock = -1, deadLock = -1;
  const std::string live = vl::MakeRunFolderIn(base, liveLock);
  const std::string dead = vl::MakeRunFolderIn(base, deadLock);
  ASSERT_FALSE(live.empty());
  ASSERT_FALSE(dead.empty());
  EXPECT_NE(live, dead);
  EXPECT_EQ(live.rfind(base + "/run-", 0), 0u);
  struct stat st{};
  ASSERT_EQ(::lstat(live.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::is_directory(live + "/files"));
  // The dead run left a file and a link out, which the sweep must not follow.
  fs::create_directories(base + "/keep");
  std::ofstream(base + "/keep/precious") << "x";
  std::ofstream(dead + "/files/left.txt") << "x";
  fs::create_directory_symlink(base + "/keep", dead + "/files/out");
  ::close(deadLock);
  // Not ours to judge: a run folder without a lock, made a moment ago (a run
  // that is starting), and other names.
  fs::create_directories(base + "/run-starting");
  fs::create_directories(base + "/other");

  EXPECT_EQ(vl::SweepStaleRunFolders(base), 1);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(live + "/lock"));
  EXPECT_TRUE(fs::exists(base + "/keep/precious"));
  EXPECT_TRUE(fs::exists(base + "/run-starting"));
  EXPECT_TRUE(fs::exists(base + "/other"));
  ::close(liveLock);
  EXPECT_EQ(vl::SweepStaleRunFolders(base), 1);
  EXPECT_FALSE(fs::exists(live));
  fs::remove_all(base);
}

}  // namespace
