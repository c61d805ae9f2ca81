// A safe run's start beside a normal run's: the whole process, from its
// start to its end, of `vellion --headless --safe` and of `vellion
// --headless` playing the same package with a script that closes it as soon
// as it has started. The safe run pays for making its run folder, starting
// bubblewrap and the sandbox's mounts and namespaces. The target is a ratio
// of at most 1.5. Each round runs both, alternately (the order swapped every
// round); the medians are printed.
//
//   bench_safe_start [PACKAGE] [ROUNDS]   (default: the built sample package, 11)
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifndef VL_SAMPLE_PACKAGE
#define VL_SAMPLE_PACKAGE ""
#endif
#ifndef VL_VELLION
#define VL_VELLION "vellion"
#endif

namespace {

double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Runs the player once; its time in ms, or -1 when it failed.
double RunOnce(const std::string& package, const std::string& script, bool safe) {
  std::vector<std::string> args = {VL_VELLION, "--headless", "--timeout", "60", "--script", script};
  if (safe) args.push_back("--safe");
  args.push_back(package);
  const double t0 = NowMs();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double t = NowMs() - t0;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string package = argc > 1 ? argv[1] : VL_SAMPLE_PACKAGE;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 11;
  char scriptPath[] = "/tmp/vl-bench-safe-XXXXXX";
  const int fd = ::mkstemp(scriptPath);
  if (fd < 0 || ::write(fd, "close\n", 6) != 6) return 1;
  ::close(fd);
  std::vector<double> normal, safe;
  // One of each first, not counted: the disk cache and the font cache warm.
  if (RunOnce(package, scriptPath, false) < 0 || RunOnce(package, scriptPath, true) < 0) {
    std::fprintf(stderr, "bench_safe_start: %s does not play (safe or not)\n", package.c_str());
    ::unlink(scriptPath);
    return 1;
  }
  for (int i = 0; i < rounds; ++i) {
    const bool safeFirst = i % 2 == 1;
    for (int k = 0; k < 2; ++k) {
      const bool s = (k == 0) == safeFirst;
      const double t = RunOnce(package, scriptPath, s);
      if (t < 0) {
        std::fprintf(stderr, "bench_safe_start: a run failed\n");
        ::unlink(scriptPath);
        return 1;
      }
      (s ? safe : normal).push_back(t);
    }
  }
  ::unlink(scriptPath);
  const double n = Median(normal), s = Median(safe);
  std::printf("normal run  %8.1f ms (median of %d)\n", n, rounds);
  std::printf("safe run    %8.1f ms (median of %d)\n", s, rounds);
  std::printf("ratio       %8.2f (target <= 1.5)\n", s / n);
  return 0;
}
