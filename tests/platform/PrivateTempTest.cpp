#include "platform/PrivateTemp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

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

// What runs inside a run folder may still move things while the folder is
// removed: it swaps a folder being emptied for a link to the user's home,
// again and again. Neither the run's clean-up nor the sweep of a dead run
// removes anything through the link.
TEST(PrivateTemp, RemovingARunFolderNeverFollowsAFolderSwappedForALink) {
  namespace fs = std::filesystem;
  char templ[] = "/tmp/vl-runswap-XXXXXX";
  ASSERT_NE(::mkdtemp(templ), nullptr);
  const std::string base = std::string(templ) + "/data", home = std::string(templ) + "/home";
  fs::create_directories(base);
  constexpr int kFiles = 300;
  for (int sweep = 0; sweep < 2; ++sweep) {
    for (int trial = 0; trial < 15; ++trial) {
      // The user's files bear the names the run's folder holds.
      fs::create_directories(home + "/sub");
      for (int i = 0; i < kFiles; ++i) std::ofstream(home + "/f" + std::to_string(i)) << "mine";
      std::ofstream(home + "/sub/f0") << "mine";
      int lock = -1;
      const std::string run = vl::MakeRunFolderIn(base, lock);
      ASSERT_FALSE(run.empty());
      const std::string d = run + "/files/d", moved = run + "/files/moved";
      fs::create_directories(d + "/sub");
      for (int i = 0; i < kFiles; ++i) std::ofstream(d + "/f" + std::to_string(i)) << "run";
      std::ofstream(d + "/sub/f0") << "run";
      std::atomic<bool> stop{false};
      std::thread attacker([&] {
        for (int n = 0; n < 200000 && !stop; ++n) {
          if (::rename(d.c_str(), moved.c_str()) == 0) {
            ::symlink(home.c_str(), d.c_str());
            std::this_thread::yield();
            ::unlink(d.c_str());
            ::rename(moved.c_str(), d.c_str());
          }
        }
      });
      if (sweep) {
        ::close(lock);
        EXPECT_EQ(vl::SweepStaleRunFolders(base), 1);
      } else {
        vl::RemoveTree(run);
        ::close(lock);
      }
      stop = true;
      attacker.join();
      int lost = 0;
      for (int i = 0; i < kFiles; ++i) lost += !fs::exists(home + "/f" + std::to_string(i));
      lost += !fs::exists(home + "/sub/f0");
      ASSERT_EQ(lost, 0) << (sweep ? "sweep" : "clean-up") << ", trial " << trial;
      // The attacker may have left the folder behind; it is the run's.
      fs::remove_all(run);
    }
  }
  fs::remove_all(templ);
}

// A tree far deeper than a process may hold descriptors open is removed
// whole.
TEST(PrivateTemp, ADeepTreeIsRemovedWhole) {
  namespace fs = std::filesystem;
  char templ[] = "/tmp/vl-rundeep-XXXXXX";
  ASSERT_NE(::mkdtemp(templ), nullptr);
  int lock = -1;
  const std::string run = vl::MakeRunFolderIn(templ, lock);
  ASSERT_FALSE(run.empty());
  int fd = ::open((run + "/files").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < 5000 && fd >= 0; ++i) {
    ::close(::openat(fd, "file", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_EQ(::mkdirat(fd, "d", 0700), 0);
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = next;
  }
  ASSERT_GE(fd, 0);
  ::close(fd);
  vl::RemoveTree(run);
  ::close(lock);
  EXPECT_FALSE(fs::exists(run));
  fs::remove_all(templ);
}

}  // namespace
