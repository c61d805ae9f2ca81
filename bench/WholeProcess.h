#pragma once
// What the benchmarks that time whole processes take from a finished child.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <vector>

namespace vlbench {

struct ProcessRun {
  double wallMs = 0;
  double cpuMs = 0;
  double peakMiB = 0;  // the kernel's maximum resident set of the child
};

// From the monotonic times taken around the child's run and the resource use
// wait4 gave for it.
inline ProcessRun Finished(const timespec& t0, const timespec& t1, const rusage& ru) {
  ProcessRun r;
  r.wallMs = static_cast<double>(t1.tv_sec - t0.tv_sec) * 1e3 + static_cast<double>(t1.tv_nsec - t0.tv_nsec) / 1e6;
  r.cpuMs = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
            static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
  r.peakMiB = static_cast<double>(ru.ru_maxrss) / 1024.0;
  return r;
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace vlbench
