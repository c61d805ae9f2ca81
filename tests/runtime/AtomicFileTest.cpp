// The one writer of files: what a replaced file keeps, where a link leads,
// what is refused, the temporary files a killed run left, the disk budget.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/AtomicFile.h"
#include "runtime/DiskBudget.h"
#include "runtime/Global.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using vltest::ReadFileBytes;
using vltest::WriteFileBytes;

namespace {

std::vector<std::string> TempsOf(const fs::path& folder, const std::string& target) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder))
    if (vl::IsAtomicTempFor(e.path().filename().string(), target)) out.push_back(e.path().filename().string());
  return out;
}

mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode;
}

}  // namespace

TEST(AtomicFile, ReplacesKeepingTheModeAndWritesThroughLinks) {
  vltest::TempDir dir;
  const fs::path f = dir / "scores.txt";
  WriteFileBytes(f, "old");
  ::chmod(f.c_str(), 0640);
  ASSERT_EQ(vl::ReplaceFileAtomically(f.string(), "new content"), 0);
  EXPECT_EQ(ReadFileBytes(f), "new content");
  EXPECT_EQ(ModeOf(f) & 07777, 0640u);
  EXPECT_TRUE(TempsOf(dir.path(), "scores.txt").empty());

  // A new file gets 0666 less the umask.
  const mode_t mask = ::umask(027);
  ASSERT_EQ(vl::ReplaceFileAtomically((dir / "fresh.txt").string(), "x"), 0);
  ::umask(mask);
  EXPECT_EQ(ModeOf(dir / "fresh.txt") & 07777, 0640u);

  // A link (relative, two deep) stays a link; its target gets the content.
  fs::create_directories(dir / "real");
  WriteFileBytes(dir / "real" / "t.txt", "target");
  fs::create_symlink("real/t.txt", dir / "hop");
  fs::create_symlink("hop", dir / "link.txt");
  ASSERT_EQ(vl::ReplaceFileAtomically((dir / "link.txt").string(), "through"), 0);
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  EXPECT_EQ(ReadFileBytes(dir / "real" / "t.txt"), "through");

  // Where a map is installed (safe mode), a target it refuses is not
  // written, and one it moves is written where it says.
  vl::SetLinkTargetMap([](const std::string& t) { return t.find("/real/") == std::string::npos ? t : std::string(); });
  EXPECT_EQ(vl::ReplaceFileAtomically((dir / "link.txt").string(), "refused"), EACCES);
  vl::SetLinkTargetMap([&](const std::string&) { return (dir / "moved.txt").string(); });
  EXPECT_EQ(vl::ReplaceFileAtomically((dir / "link.txt").string(), "moved"), 0);
  EXPECT_EQ(ReadFileBytes(dir / "moved.txt"), "moved");
  vl::SetLinkTargetMap(nullptr);
  EXPECT_EQ(ReadFileBytes(dir / "real" / "t.txt"), "through");

  // A link that loops.
  fs::create_symlink("loop2", dir / "loop1");
  fs::create_symlink("loop1", dir / "loop2");
  EXPECT_EQ(vl::ReplaceFileAtomically((dir / "loop1").string(), "x"), ELOOP);
}

TEST(AtomicFile, RefusalsChangeNothingAndNameTheirCode) {
  vltest::TempDir dir;
  struct Case {
    const char* what;
    fs::path path;
    int code;  // the Windows code of the failure
  } cases[] = {
      {"a missing folder", dir / "none" / "f.txt", 3},
      {"a folder in the file's place", dir.path(), 5},
      {"a name too long", dir / std::string(300, 'n'), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int err = vl::ReplaceFileAtomically(c.path.string(), "x");
    EXPECT_NE(err, 0);
    EXPECT_EQ(vl::WriteErrorCode(err), c.code);
  }
  EXPECT_FALSE(fs::exists(dir / "none"));
  // A pipe is no file to replace, and it is not opened (which would block).
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(vl::ReplaceFileAtomically((dir / "fifo").string(), "x"), EACCES);
  EXPECT_TRUE(S_ISFIFO(ModeOf(dir / "fifo")));
  EXPECT_EQ(vl::WriteErrorText(ENOSPC, "x"), "Disco pieno!");
  EXPECT_EQ(vl::WriteErrorText(EROFS, "x"), vl::ErrorText(150));
  // Never replacing: the name that is taken keeps its file.
  WriteFileBytes(dir / "taken", "mine");
  EXPECT_EQ(vl::ReplaceFileAtomically((dir / "taken").string(), "x", vl::kAtomicNoReplace), EEXIST);
  EXPECT_EQ(ReadFileBytes(dir / "taken"), "mine");
  EXPECT_TRUE(TempsOf(dir.path(), "taken").empty());
}

// A run killed while writing leaves its temporary file; the next write of
// that name removes it, but never one another writer still holds.
TEST(AtomicFile, StaleTemporaryFilesAreRemovedLiveOnesKept) {
  vltest::TempDir dir;
  WriteFileBytes(dir / ".data.txt.vl-AbC123", "left by a killed run");
  WriteFileBytes(dir / ".data.txt.vl-Live99", "being written");
  WriteFileBytes(dir / ".other.txt.vl-AbC123", "another file's");
  const int held = ::open((dir / ".data.txt.vl-Live99").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  ASSERT_EQ(vl::ReplaceFileAtomically((dir / "data.txt").string(), "saved"), 0);
  EXPECT_EQ(TempsOf(dir.path(), "data.txt"), std::vector<std::string>{".data.txt.vl-Live99"});
  EXPECT_TRUE(fs::exists(dir / ".other.txt.vl-AbC123"));
  ::close(held);
  ASSERT_EQ(vl::ReplaceFileAtomically((dir / "data.txt").string(), "again"), 0);
  EXPECT_TRUE(TempsOf(dir.path(), "data.txt").empty());
  // The names stay within the file system's limit for the longest names.
  const std::string longName(255, 'L');
  ASSERT_EQ(vl::ReplaceFileAtomically((dir / longName).string(), "long"), 0);
  EXPECT_EQ(ReadFileBytes(dir / longName), "long");
}

TEST(DiskBudget, BytesAndEntriesOfTheFolderAreCapped) {
  vltest::TempDir dir;
  fs::create_directories(dir / "data" / "sub");
  fs::create_directories(dir / "elsewhere");
  WriteFileBytes(dir / "data" / "sub" / "had.bin", std::string(10000, 'h'));
  vl::SetDiskBudget((dir / "data").string(), 30000, 6);
  const std::string a = (dir / "data" / "a.bin").string();
  EXPECT_EQ(vl::ReplaceFileAtomically(a, std::string(15000, 'a')), 0);
  // 10000 + 15000 + 6000 passes 30000: refused, and the old file stays.
  EXPECT_EQ(vl::ReplaceFileAtomically(a, std::string(21000, 'b')), vl::kDiskBudgetSpent);
  EXPECT_EQ(ReadFileBytes(a), std::string(15000, 'a'));
  EXPECT_EQ(vl::WriteErrorText(vl::kDiskBudgetSpent, "the file \"a.bin\""),
            "The publication's disk budget of 0 MB is spent: the file \"a.bin\" was refused.");
  // Replacing a file with a smaller one always passes; outside the folder
  // nothing counts.
  EXPECT_EQ(vl::ReplaceFileAtomically(a, std::string(5000, 'c')), 0);
  EXPECT_EQ(vl::ReplaceFileAtomically((dir / "elsewhere" / "big").string(), std::string(40000, 'e')), 0);
  // What is deleted behind the count's back frees its share.
  fs::remove(dir / "data" / "sub" / "had.bin");
  EXPECT_EQ(vl::ReplaceFileAtomically(a, std::string(29000, 'd')), 0);
  int64_t bytes = 0, entries = 0;
  vl::MeasureDiskUse(bytes, entries);
  EXPECT_EQ(bytes, 29000);
  EXPECT_EQ(entries, 2);  // sub, a.bin
  // Entries: four more small files pass, the fifth does not.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(vl::ReplaceFileAtomically((dir / "data" / ("e" + std::to_string(i))).string(), ""), 0) << i;
  EXPECT_EQ(vl::ReplaceFileAtomically((dir / "data" / "e9").string(), ""), vl::kDiskBudgetSpent);
  EXPECT_EQ(vl::DiskBudgetMessage("x"), "The publication's disk budget of 6 files and folders is spent: x was refused.");
  EXPECT_FALSE(fs::exists(dir / "data" / "e9"));
  vl::SetDiskBudget({});
  EXPECT_EQ(vl::ReplaceFileAtomically((dir / "data" / "e9").string(), std::string(100000, 'f')), 0);
}
