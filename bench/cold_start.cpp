// The start of the player as installed, measured as whole processes: the
// built `vellion` (with its web engine module beside it, as the README's
// build makes it) plays a publication headless on the offscreen platform and
// quits once its first page is painted (a script of one `close`: the script
// starts after the first paint). The floor is a Qt Widgets program that
// paints one line of text and quits after that first paint
// (cold_start_floor.cpp, linking Qt Widgets and nothing of the player).
// Each round starts every program once, in turn; from each run the wall time
// from the start of the process to its end and its peak memory (the
// kernel's maximum resident set of the finished process) are taken, and
// their medians printed with the ratios. This program links no Qt: the
// kernel counts the resident set a child had before its exec (this
// program's, shared at the spawn) in its peak, which stays a small, equal
// share of every figure.
//
// Goals, for the sample: wall time at most 1.3 times the floor's, peak
// memory at most 1.5 times. A publication with a web-browser object (which
// loads the engine) is shown beside it without a goal. `vlpack list` of the
// sample is timed against `unzip -l` of a zip of the same files.
//
//   bench_cold_start [ROUNDS [VELLION]]   (default 11, the built vellion)
//
// Why a line of text: every program that shows text pays the font system
// reading its configuration (fontconfig's 47 files on Debian 12, 6-8 ms) and
// Qt listing the fonts; a program painting nothing is shown too, for scale.
#include <fcntl.h>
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
#include <fstream>
#include <string>
#include <vector>

#include "WholeProcess.h"

#ifndef VL_VELLION
#define VL_VELLION ""
#endif
#ifndef VL_VLPACK
#define VL_VLPACK ""
#endif
#ifndef VL_SAMPLE_PACKAGE
#define VL_SAMPLE_PACKAGE ""
#endif
#ifndef VL_SAMPLE_DIR
#define VL_SAMPLE_DIR ""
#endif
#ifndef VL_FLOOR
#define VL_FLOOR ""
#endif

extern char** environ;

namespace {

namespace fs = std::filesystem;

using vlbench::Median;
using Run = vlbench::ProcessRun;

// Starts `argv` with its output thrown away and waits for it.
Run Measure(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  timespec t0{}, t1{};
  clock_gettime(CLOCK_MONOTONIC, &t0);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  rusage ru{};
  while (wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
  }
  clock_gettime(CLOCK_MONOTONIC, &t1);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string line;
    for (const std::string& a : args) line += a + " ";
    std::fprintf(stderr, "failed (status %d): %s\n", status, line.c_str());
    std::exit(1);
  }
  return vlbench::Finished(t0, t1, ru);
}

struct Series {
  const char* name;
  std::vector<std::string> args;
  std::vector<double> wall, cpu, peak;
  void Add(const Run& r) {
    wall.push_back(r.wallMs);
    cpu.push_back(r.cpuMs);
    peak.push_back(r.peakMiB);
  }
};

void Print(const Series& s, const Series* floor) {
  std::printf("  %-34s %8.2f ms wall %8.2f ms cpu %7.2f MiB", s.name, Median(s.wall), Median(s.cpu), Median(s.peak));
  if (floor)
    std::printf("   %5.2fx time %5.2fx memory", Median(s.wall) / Median(floor->wall),
                Median(s.peak) / Median(floor->peak));
  std::printf("\n");
}

bool Write(const fs::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary);
  f << bytes;
  return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);

  const int rounds = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 11;
  const std::string vellion = argc >= 3 ? argv[2] : VL_VELLION, vlpack = VL_VLPACK, sample = VL_SAMPLE_PACKAGE;
  if (::access(vellion.c_str(), X_OK) != 0 || ::access(sample.c_str(), R_OK) != 0) {
    std::fprintf(stderr, "bench_cold_start: build vellion and the sample package first (%s, %s)\n", vellion.c_str(),
                 sample.c_str());
    return 1;
  }
  const std::string floor = VL_FLOOR;
  char tmpl[] = "/tmp/vl-cold-start-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const fs::path work = tmpl;

  // The script that quits once the first page is painted, and a publication
  // with a web-browser object showing a packed page.
  Write(work / "close.txt", "close\n");
  fs::create_directories(work / "web");
  Write(work / "web" / "RUNTIME.PUB",
        "Title=Web\r\nScreenWidth=640\r\nScreenHeight=480\r\nShowErrors=No\r\nMASTERPAGE\r\nNEWPAGE=One\r\n"
        "ObjectType=14\r\nName=Web\r\nX=10\r\nY=10\r\nW=600\r\nH=400\r\nFileName=a.html\r\n"
        "ObjectType=3\r\nName=Go\r\nX=10\r\nY=420\r\nW=80\r\nH=24\r\nCaption=Welcome\r\n");
  Write(work / "web" / "a.html", "<html><body><p>Welcome</p></body></html>\n");
  const std::string webPkg = (work / "web.pkg").string();
  Measure({vlpack, "build", "-o", webPkg, (work / "web").string()});
  // The sample's files as a zip, for unzip's listing.
  const std::string zip = (work / "sample.zip").string();
  const bool haveZip = ::access("/usr/bin/zip", X_OK) == 0 && ::access("/usr/bin/unzip", X_OK) == 0;
  if (haveZip) {
    const std::string cmd = "cd '" + std::string(VL_SAMPLE_DIR) + "' && zip -qr '" + zip + "' .";
    if (std::system(cmd.c_str()) != 0) return 1;
  }

  const std::string script = (work / "close.txt").string();
  Series empty{"empty Qt Widgets program", {floor}};
  Series text{"the same, one line of text (floor)", {floor, "--text"}};
  Series player{"vellion, the sample", {vellion, "--headless", "--script", script, sample}};
  Series web{"vellion, a web-browser object", {vellion, "--headless", "--script", script, webPkg}};
  Series list{"vlpack list, the sample", {vlpack, "list", sample}};
  Series unzip{"unzip -l, a zip of the same files", {"/usr/bin/unzip", "-l", zip}};
  std::vector<Series*> all = {&empty, &text, &player, &web, &list};
  if (haveZip) all.push_back(&unzip);
  // One run of each first, not counted: all start from the same warm file
  // cache.
  for (Series* s : all) Measure(s->args);
  for (int i = 0; i < rounds; ++i)
    for (Series* s : all) s->Add(Measure(s->args));
  fs::remove_all(work);

  std::printf("whole processes, medians of %d alternated runs (offscreen):\n", rounds);
  Print(empty, nullptr);
  Print(text, nullptr);
  Print(player, &text);
  Print(web, &text);
  std::printf("  goals for the sample against the floor: time at most 1.3x, memory at most 1.5x\n");
  Print(list, haveZip ? &unzip : nullptr);
  if (haveZip) Print(unzip, nullptr);
  else std::printf("  (zip and unzip are not installed: no comparison for vlpack list)\n");
  return 0;
}
