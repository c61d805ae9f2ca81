// A player killed while it saves: the saved-variables file is the old
// content or the new, never a mix or a cut, and the temporary file the
// killed run left is removed by the next run that saves.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "runtime/AtomicFile.h"
#include "support/TestSupport.h"

#ifdef VL_SAVE_LOOP

namespace fs = std::filesystem;

namespace {

// The generation a file holds, or -1 when it is not one whole generation:
// "big=" and 256 KiB of blocks each naming the generation, "gen=" and the
// same number, each line ended, nothing else (LastError, empty, may be saved
// too).
long GenerationOf(const std::string& file) {
  long gen = -1;
  size_t pos = 0;
  std::string big;
  while (pos < file.size()) {
    const size_t end = file.find("\r\n", pos);
    if (end == std::string::npos) return -1;  // a line cut short
    const std::string line = file.substr(pos, end - pos);
    pos = end + 2;
    if (line.rfind("big=", 0) == 0) {
      big = line.substr(4);
    } else if (line.rfind("gen=", 0) == 0) {
      gen = std::strtol(line.c_str() + 4, nullptr, 10);
    } else if (line != "LastError=") {
      return -1;
    }
  }
  if (gen < 0 || big.size() != (1u << 18)) return -1;
  char block[24];
  std::snprintf(block, sizeof block, "%015ld|", gen);
  for (size_t i = 0; i < big.size(); i += 16)
    if (big.compare(i, 16, block) != 0) return -1;
  return gen;
}

int TempCount(const fs::path& folder) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(folder)) n += vl::IsAtomicTempFor(e.path().filename().string(), "vars.txt");
  return n;
}

int Start(const std::vector<std::string>& args, pid_t& pid) {
  pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid > 0 ? 0 : -1;
}

}  // namespace

TEST(SaveKill, AKilledSaveLeavesTheOldFileOrTheNew) {
  vltest::TempDir dir;
  const fs::path file = dir / "vars.txt";
  pid_t pid = -1;
  // One whole run, start and save, sets the range of the moments to kill.
  const auto before = std::chrono::steady_clock::now();
  ASSERT_EQ(Start({VL_SAVE_LOOP, file.string(), "once"}, pid), 0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  const auto once = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - before);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(GenerationOf(vltest::ReadFileBytes(file)), 1);

  std::mt19937 random(20261214);
  std::uniform_int_distribution<long> delayUs(0, 2 * once.count());
  int saved = 0, left = 0;
  struct stat st {};
  ::stat(file.c_str(), &st);
  ino_t lastIno = st.st_ino;
  const auto start = std::chrono::steady_clock::now();
  for (int run = 0; run < 200; ++run) {
    ASSERT_EQ(Start({VL_SAVE_LOOP, file.string()}, pid), 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "run " << run << " ended by itself";
    const long gen = GenerationOf(vltest::ReadFileBytes(file));
    ASSERT_GE(gen, 1) << "run " << run << ": the file is not one whole save";
    // A new inode: a save of this run took the name.
    ::stat(file.c_str(), &st);
    saved += st.st_ino != lastIno;
    lastIno = st.st_ino;
    // At most the killed run's own: the runs before were cleaned up.
    const int temps = TempCount(dir.path());
    ASSERT_LE(temps, 1) << "run " << run;
    left += temps;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The moments chosen covered both sides: runs killed before their first
  // save ended, and runs killed in the middle of one.
  EXPECT_GT(saved, 0);
  EXPECT_GT(left, 0);
  ASSERT_EQ(Start({VL_SAVE_LOOP, file.string(), "once"}, pid), 0);
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(GenerationOf(vltest::ReadFileBytes(file)), 1);
  EXPECT_EQ(TempCount(dir.path()), 0);
  RecordProperty("seconds", std::to_string(seconds));
}

#endif
