// How soon the start window shows, measured as whole processes on an X
// server of the benchmark's own (Xvfb, the tests' PrivateDisplay): the built
// `vellion` started without a file, from the start of the process until the
// window's first paint has gone to the display, beside a plain Qt Widgets
// program showing a window of the same size with a list of a few items
// (start_window_floor.cpp, linking Qt Widgets and nothing of the player).
//
// Both end themselves right after that first paint (the start window with
// VL_EXIT_AFTER_FIRST_PAINT set, a measuring aid read by it alone), so the
// wall time of the process is the time to the first picture on the screen
// plus an _exit. Watching from outside (xwininfo or xprop polling the map
// state) was not chosen: each poll is a process of its own (milliseconds),
// and a window is mapped before anything is painted in it.
//
// No window manager runs: Xvfb maps the window and sends the expose at once,
// which is what both programs wait for; a window manager would add the same
// reparenting to both, and its own scheduling noise. No session bus either
// (an unreachable address, so that nothing is started to provide one): both
// programs then skip the accessibility bridge alike.
//
// The player lists three recent publications (the desktop's recently-used
// list), their pictures and verdicts already cached by one earlier showing
// of the window, as a user sees it every day after the first; its first
// start with an empty list is shown too, without a goal. Each round starts
// every program once, in turn; the medians and the ratio are printed.
//
// Goal: the start window with its recent publications within 1.3 times the
// floor's wall time. (On some machines the wall times fall on steps of a few
// milliseconds, the X server's and the scheduler's; the processor time is
// printed too, with its ratio, as a steadier figure beside it.)
//
//   bench_start_window [ROUNDS [VELLION]]   (default 11, the built vellion)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "WholeProcess.h"
#include "app/RecentFiles.h"
#include "support/PrivateAudio.h"
#include "support/TestSupport.h"

#ifndef VL_VELLION
#define VL_VELLION ""
#endif
#ifndef VL_FLOOR
#define VL_FLOOR ""
#endif
#ifndef VL_SAMPLE_PACKAGE
#define VL_SAMPLE_PACKAGE ""
#endif
#ifndef VL_PUZZLE_PACKAGE
#define VL_PUZZLE_PACKAGE ""
#endif

extern char** environ;

namespace {

namespace fs = std::filesystem;

using Env = std::map<std::string, std::string>;

// This process's environment with `changes` (an empty value removes one).
std::vector<std::string> EnvWith(const Env& changes) {
  Env all;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq) all[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
  }
  for (const auto& [k, v] : changes) {
    if (v.empty()) all.erase(k);
    else all[k] = v;
  }
  std::vector<std::string> out;
  for (const auto& [k, v] : all) out.push_back(k + "=" + v);
  return out;
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (failed) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::exit(1);
  }
  return pid;
}

// The child being timed, ended by the alarm when it does not end itself.
volatile pid_t g_timed = 0;
void OnAlarm(int) {
  if (g_timed > 0) ::kill(g_timed, SIGKILL);
}

using vlbench::Median;
using Run = vlbench::ProcessRun;

// Starts `args` and waits for it, at most 30 seconds.
Run Measure(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  timespec t0{}, t1{};
  clock_gettime(CLOCK_MONOTONIC, &t0);
  const pid_t pid = Spawn(args, env);
  g_timed = pid;
  ::alarm(30);
  int status = 0;
  rusage ru{};
  while (wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
  }
  clock_gettime(CLOCK_MONOTONIC, &t1);
  ::alarm(0);
  g_timed = 0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "failed or did not end within 30 s (status %d): %s\n", status, args[0].c_str());
    std::exit(1);
  }
  return vlbench::Finished(t0, t1, ru);
}

struct Series {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::vector<double> wall, cpu;
};

void Print(const Series& s, const Series* floor) {
  std::printf("  %-44s %8.2f ms wall %8.2f ms cpu", s.name, Median(s.wall), Median(s.cpu));
  if (floor)
    std::printf("   %5.2fx time %5.2fx cpu", Median(s.wall) / Median(floor->wall), Median(s.cpu) / Median(floor->cpu));
  std::printf("\n");
}

// How many files of the start window's cache end with `extension`.
size_t Cached(const fs::path& folder, const char* extension) {
  std::error_code ec;
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.path().extension() == extension) ++n;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 11;
  const std::string vellion = argc >= 3 ? argv[2] : VL_VELLION, floor = VL_FLOOR;
  const std::vector<fs::path> pubs = {VL_SAMPLE_PACKAGE, VL_PUZZLE_PACKAGE};
  if (::access(vellion.c_str(), X_OK) != 0 || ::access(pubs[0].c_str(), R_OK) != 0 ||
      ::access(pubs[1].c_str(), R_OK) != 0) {
    std::fprintf(stderr, "bench_start_window: build vellion and the sample packages first (%s)\n", vellion.c_str());
    return 1;
  }
  struct sigaction sa {};
  sa.sa_handler = OnAlarm;
  ::sigaction(SIGALRM, &sa, nullptr);

  vltest::TempDir work;
  vltest::PrivateDisplay display(work.path(), "1024x768x24");
  if (!display.Ready()) {
    std::fprintf(stderr, "bench_start_window: no Xvfb (%s)\n", display.Report().c_str());
    return 1;
  }
  // On the X display, whatever this process was given; no session bus.
  const Env x{{"DISPLAY", display.Display()},
              {"QT_QPA_PLATFORM", ""},
              {"WAYLAND_DISPLAY", ""},
              {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null/no-bus"}};
  // The user's folders, each run's own.
  auto homes = [&](const std::string& name) {
    Env env = x;
    for (const char* kind : {"DATA", "CONFIG", "CACHE"}) {
      const fs::path folder = work / name / kind;
      fs::create_directories(folder);
      env[std::string("XDG_") + kind + "_HOME"] = folder.string();
    }
    return env;
  };
  const Env used = homes("used"), fresh = homes("fresh");

  // Three publications played lately: the sample, a copy of it, the puzzle.
  fs::create_directories(work / "pubs");
  std::vector<fs::path> recent = {pubs[1], work / "pubs" / "sample copy.pkg", pubs[0]};
  fs::copy_file(pubs[0], recent[1]);
  ::setenv("XDG_DATA_HOME", used.at("XDG_DATA_HOME").c_str(), 1);
  for (const fs::path& p : recent)
    if (!vl::AddRecentPublication(fs::absolute(p).string())) {
      std::fprintf(stderr, "bench_start_window: cannot write the recently-used list\n");
      return 1;
    }
  // One showing of the window makes their pictures and verdicts, then is
  // closed.
  const fs::path cache = fs::path(used.at("XDG_CACHE_HOME")) / "vellion" / "start";
  const pid_t first = Spawn({vellion}, EnvWith(used));
  // (A publication without its picture would be described again at every
  // start: all three must have theirs.)
  const bool made = vltest::WaitFor(
      [&] { return Cached(cache, ".json") == recent.size() && Cached(cache, ".png") == recent.size(); }, 120000);
  ::kill(first, SIGTERM);
  while (waitpid(first, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (!made) {
    std::fprintf(stderr, "bench_start_window: the start window did not describe its publications in 2 minutes\n");
    return 1;
  }

  Env measuring = used;
  measuring["VL_EXIT_AFTER_FIRST_PAINT"] = "1";
  Env measuringFresh = fresh;
  measuringFresh["VL_EXIT_AFTER_FIRST_PAINT"] = "1";
  Series floorRun{"Qt Widgets window with a list (floor)", {floor}, EnvWith(fresh), {}, {}};
  Series player{"start window, 3 recent publications", {vellion}, EnvWith(measuring), {}, {}};
  Series empty{"start window, first start (empty list)", {vellion}, EnvWith(measuringFresh), {}, {}};
  std::vector<Series*> all = {&floorRun, &player, &empty};
  // One run of each first, not counted: all start from the same warm file
  // cache.
  for (Series* s : all) Measure(s->args, s->env);
  for (int i = 0; i < rounds; ++i)
    for (Series* s : all) {
      const Run r = Measure(s->args, s->env);
      s->wall.push_back(r.wallMs);
      s->cpu.push_back(r.cpuMs);
    }
  std::printf("from the start of the process to the first paint on Xvfb, medians of %d alternated runs:\n", rounds);
  Print(floorRun, nullptr);
  Print(player, &floorRun);
  Print(empty, &floorRun);
  std::printf("  goal for the start window with its recent publications: time at most 1.3x the floor's\n");
  return 0;
}
