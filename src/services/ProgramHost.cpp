/*
 * Starts, watches and ends other programs through posix_spawn, waitpid and /proc.
 * Machine::Programs returns the host installed in the machine's programs part, or one that starts
 * nothing, sees nothing running and reports every pid as ended. PosixProgramHost shares two lists
 * between its methods: reaped_ keeps the exit codes of children that Terminate collected, so a
 * later Ended still reports them, and unwatched_ holds children no caller waits for. ReapUnwatched
 * collects those, and Processes runs it before listing this user's live processes.
 */
#include "services/ProgramHost.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace vl {
namespace {

// Cuts after the last "/" or "\\", so "a/b\\c" gives "c"; a path with neither comes back whole.
std::string BaseName(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// One read of at most `max` bytes, so a longer file comes back cut short; empty when the file
// cannot be opened or read.
std::string ReadSmall(const std::string& path, size_t max) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string s(max, '\0');
  ssize_t n = ::read(fd, s.data(), max);
  ::close(fd);
  s.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return s;
}

bool IsOwnChild(int pid) {
  // A process whose parent is this one.
  const std::string stat = ReadSmall("/proc/" + std::to_string(pid) + "/stat", 512);
  // The name in parentheses may hold spaces or ")", so the last ")" is searched; in "12 (sh) S 100
  // ...", close is 7, close+2 is the state and close+4 starts the parent pid "100".
  const size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 4 >= stat.size()) return false;
  return std::atoi(stat.c_str() + close + 4) == ::getpid();
}

// State letter of /proc/PID/stat ('Z' for a zombie), 0 when gone.
char ProcessState(int pid) {
  const std::string stat = ReadSmall("/proc/" + std::to_string(pid) + "/stat", 512);
  const size_t close = stat.rfind(')');
  // Returns 0 when the stat file cannot be read, which is how a vanished process shows.
  if (close == std::string::npos || close + 2 >= stat.size()) return 0;
  return stat[close + 2];
}

bool OwnedByThisUser(int pid) {
  struct stat st {};
  // The owner of /proc/PID is compared with this process's real user id.
  if (::stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0) return false;
  return st.st_uid == ::getuid();
}

}  // namespace

bool ProcessEntry::Named(std::string_view name) const {
  // The comparison ignores case; a name longer than 15 bytes still matches a comm of its first 15,
  // so "averylongprogramname" matches "averylongprogra".
  auto same = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
  };
  if (name.empty()) return false;
  if (same(exeName, name) || same(startName, name)) return true;
  // The kernel keeps 15 bytes of the name.
  return !commName.empty() && same(commName, name.substr(0, 15));
}

namespace {

// Until the program installs the machine's host: no program is started,
// none is seen running, so a test or tool that forgot to choose a host
// never reaches another process.
class HeadlessProgramHost final : public ProgramHost {
 public:
  int Spawn(const SpawnRequest&, int& errorNumber) override {
    errorNumber = EPERM;
    return 0;
  }
  bool Ended(int, int& exitCode) override {
    exitCode = 0;
    return true;
  }
  bool Terminate(int, int) override { return false; }
  void ReapUnwatched() override {}
  void Unwatch(int) override {}
  std::vector<ProcessEntry> Processes() override { return {}; }
};

}  // namespace

ProgramHost& Machine::Programs() {
  return NullPartOr<ProgramHost, HeadlessProgramHost>(Find(&MachineParts::programs));
}

ProgramHost& MachinePrograms() {
  static PosixProgramHost real;
  return real;
}


int PosixProgramHost::Spawn(const SpawnRequest& request, int& errorNumber) {
  errorNumber = 0;
  // argv[0] is the program path itself; the pointers borrow the request's strings and need the
  // closing nullptr.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(request.program.c_str()));
  for (const auto& a : request.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own session, default signal handling and no signal the player
  // blocks: a program started by the player is not one of its threads.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input is always /dev/null. With an output file, stdout is created or truncated at
  // 0600, a symlink there fails the open, and stderr is discarded; otherwise both are inherited.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!request.outputFile.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, request.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  if (!request.workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, request.workDir.c_str());
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, request.program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns its error number instead of setting errno, and pid 0 tells the caller
  // nothing started.
  if (rc != 0) {
    errorNumber = rc;
    return 0;
  }
  return pid;
}

// Checked in order: waitpid for an own child, then codes Terminate kept, then the /proc state for
// anything else. A signal death counts as 128 plus the signal, so SIGKILL (9) gives 137.
bool PosixProgramHost::Ended(int pid, int& exitCode) {
  exitCode = 0;
  if (pid <= 0) return true;
  int status = 0;
  const pid_t r = ::waitpid(pid, &status, WNOHANG);
  if (r == pid) {
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 0;
    return true;
  }
  if (r == 0) return false;  // our child, still running
  for (auto it = reaped_.begin(); it != reaped_.end(); ++it) {
    if (it->first == pid) {
      exitCode = it->second;
      // Each kept code is reported once; a second call finds no process and returns true with code
      // 0.
      reaped_.erase(it);
      return true;
    }
  }
  // Not our child (a program found running): gone or a zombie of another.
  const char state = ProcessState(pid);
  return state == 0 || state == 'Z' || state == 'X';
}

bool PosixProgramHost::Terminate(int pid, int graceMs) {
  // Refuses pid 0 or less, this process and other users' processes; a negative graceMs returns
  // right after SIGTERM.
  if (pid <= 0 || pid == ::getpid() || !OwnedByThisUser(pid)) return false;
  const bool child = IsOwnChild(pid);
  if (::kill(pid, SIGTERM) != 0) return false;
  if (graceMs < 0) return true;  // asked to close, not waited for
  int code = 0;
  // Ended has already reaped the child, so its code is kept for the caller's own Ended. It also
  // leaves unwatched_, so ReapUnwatched never waits on that pid again.
  auto keep = [&] {
    if (child) reaped_.emplace_back(pid, code);
    unwatched_.erase(std::remove(unwatched_.begin(), unwatched_.end(), pid), unwatched_.end());
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
  while (!Ended(pid, code)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      if (child) {
        int status = 0;
        // A blocking wait is enough after SIGKILL; a process that is not a child gets up to 200 ×
        // 5 ms = 1 s to disappear, and true is returned either way.
        if (::waitpid(pid, &status, 0) == pid) code = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
        keep();
      } else {
        for (int i = 0; i < 200 && !Ended(pid, code); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  keep();
  return true;
}

void PosixProgramHost::Unwatch(int pid) {
  if (pid > 0) unwatched_.push_back(pid);
}

void PosixProgramHost::ReapUnwatched() {
  int status = 0;
  // Drops each pid that waitpid collects or that is no longer a child (r < 0); running ones stay,
  // and their status is discarded.
  unwatched_.erase(std::remove_if(unwatched_.begin(), unwatched_.end(),
                                  [&](int pid) {
                                    const pid_t r = ::waitpid(pid, &status, WNOHANG);
                                    return r == pid || r < 0;
                                  }),
                   unwatched_.end());
}

std::vector<ProcessEntry> PosixProgramHost::Processes() {
  ReapUnwatched();
  std::vector<ProcessEntry> list;
  DIR* d = ::opendir("/proc");
  if (!d) return list;
  const uid_t me = ::getuid();
  const int self = ::getpid();
  while (dirent* e = ::readdir(d)) {
    const char* n = e->d_name;
    // Only entries whose first character is 1–9 and that parse whole as a number are processes;
    // this one, other users' processes, zombies and dead ones are skipped.
    if (*n < '1' || *n > '9') continue;
    char* end = nullptr;
    const long pid = std::strtol(n, &end, 10);
    if (*end || pid == self) continue;
    const std::string dir = std::string("/proc/") + n;
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || st.st_uid != me) continue;
    const char state = ProcessState(static_cast<int>(pid));
    if (state == 0 || state == 'Z' || state == 'X') continue;
    ProcessEntry p;
    p.pid = static_cast<int>(pid);
    char buf[4096];
    const ssize_t len = ::readlink((dir + "/exe").c_str(), buf, sizeof buf - 1);
    if (len > 0) {
      std::string exe(buf, static_cast<size_t>(len));
      // The link of a deleted binary ends in " (deleted)", which is cut so the name still matches.
      if (exe.size() > 10 && exe.compare(exe.size() - 10, 10, " (deleted)") == 0) exe.resize(exe.size() - 10);
      p.exeName = BaseName(exe);
    }
    const std::string cmd = ReadSmall(dir + "/cmdline", 4096);
    // The start name is the base of argv[0], up to the first NUL.
    p.startName = BaseName(cmd.substr(0, cmd.find('\0')));
    if (p.exeName.empty() && p.startName.empty()) continue;  // a kernel thread
    p.commName = ReadSmall(dir + "/comm", 64);
    if (!p.commName.empty() && p.commName.back() == '\n') p.commName.pop_back();
    list.push_back(std::move(p));
  }
  ::closedir(d);
  return list;
}

std::string FindInSearchPath(const std::string& name) {
  // A name containing "/" is not searched. An unset or empty PATH falls back to three standard
  // folders, empty entries are skipped, and the first regular executable file wins.
  if (name.empty() || name.find('/') != std::string::npos) return {};
  const char* path = std::getenv("PATH");
  std::string_view rest(path && *path ? path : "/usr/local/bin:/usr/bin:/bin");
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (dir.empty()) continue;
    std::string p = std::string(dir) + "/" + name;
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0) return p;
  }
  return {};
}

bool IsRunnableProgram(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0) return false;
  // Besides being a regular executable file, the program must begin with the ELF magic or "#!".
  const std::string head = ReadSmall(path, 4);
  return head == "\x7F" "ELF" || head.rfind("#!", 0) == 0;
}

}  // namespace vl
