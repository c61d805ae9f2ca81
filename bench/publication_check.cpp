// Checking a publication of 200 pages of 50 objects, each with an action
// (vlpack check's path: the package opened, the publication read, every
// action parsed and every name it gives looked up), beside its floor: the
// same package opened and the same publication read, as the player starts,
// and let go.
// Prints the best of several runs and the ratio (it should stay within 3x).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <time.h>
#include <unistd.h>

#include "app/PublicationCheck.h"
#include "runtime/Package.h"
#include "runtime/PackageWriter.h"
#include "runtime/Publication.h"

using namespace vl;
namespace fs = std::filesystem;

namespace {

constexpr int kPages = 200;
constexpr int kObjects = 50;
constexpr int kRuns = 15;

std::string MakePublication() {
  std::string t = "Title=Check benchmark\r\nScreenWidth=800\r\nScreenHeight=600\r\n";
  t += "StartupAction=SetVar \"[Count]\" \"0\"\xB6GotoPage \"Page 1\"\r\n";
  t += "SubroutineAction=:Tally\xB6Math \"[Count]+1\" \"0\" \"[Count]\"\xB6Return\r\n";
  for (int p = 1; p <= kPages; ++p) {
    const std::string page = std::to_string(p);
    t += "NewPage=Page " + page + "\r\nPageColor=16777215\r\n";
    t += "PgEnterAction=SetVar \"[Page]\" \"" + page + "\"\r\n";
    for (int o = 0; o < kObjects; ++o) {
      const std::string name = "Obj" + page + "_" + std::to_string(o);
      const bool picture = o % 5 == 0;
      t += "ObjectType=" + std::string(picture ? "4" : "3") + "\r\nName=" + name + "\r\n";
      t += "X=" + std::to_string(10 * o) + "\r\nY=20\r\nW=120\r\nH=24\r\nVisible=Yes\r\nFont=Arial\r\n";
      if (picture) t += "FileName=picture" + std::to_string(o) + ".bmp\r\n";
      t += "ObjAction=If \"[Answer" + std::to_string(o) + "]\" \"=\" \"1\"\xB6  SetObjectFill \"" + name +
           "\" \"65535\" \"0\" \"No\"\xB6" "Else\xB6  GotoPage \"Page " + std::to_string(p % kPages + 1) +
           "\"\xB6  GoSub \"Tally\"\xB6" "EndIf\r\n";
    }
  }
  return t;
}

double Since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// CPU time of this thread: other programs' load on a shared machine does
// not count, the way it does in real time.
double CpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("vl_bench_check_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path pkgPath = dir / "bench.pkg";
  PackageWriter w;
  w.compressionLevel = 6;
  for (int o = 0; o < kObjects; o += 5) {
    PackageEntryInput e;
    e.name = "C:\\Authoring\\pics\\picture" + std::to_string(o) + ".bmp";
    e.type = kEntryPicture;
    e.data = std::string(256, 'p');
    w.AddEntry(std::move(e));
  }
  w.AddEntry({"RUNTIME.PUB", kEntryPublication, MakePublication(), true});
  AnsiString error;
  if (!w.WriteFile(pkgPath.string(), "", error)) {
    std::fprintf(stderr, "cannot write the package: %s\n", error.c_str());
    return 1;
  }

  // The two alternate so that both meet the same load of the machine; the
  // best run of each counts.
  double checkMs = 1e300, loadMs = 1e300, checkCpu = 1e300, loadCpu = 1e300;
  TCheckReport last;
  for (int i = 0; i < kRuns; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    double c0 = CpuMs();
    TCheckReport r = CheckPublication(pkgPath.string());
    checkCpu = std::min(checkCpu, CpuMs() - c0);
    checkMs = std::min(checkMs, Since(t0));
    if (i == 0) last = std::move(r);

    // The floor, like the check, lets the publication go again.
    t0 = std::chrono::steady_clock::now();
    c0 = CpuMs();
    {
      TPackage p;
      TPublication model;
      AnsiString err;
      if (p.OpenPackage(pkgPath.string()) != kPackageOpen || !LoadPublication(p, model, {}, err)) {
        std::fprintf(stderr, "load failed: %s\n", err.c_str());
        return 1;
      }
    }
    loadCpu = std::min(loadCpu, CpuMs() - c0);
    loadMs = std::min(loadMs, Since(t0));
  }
  fs::remove_all(dir);

  std::printf("publication: %d pages x %d objects, %lld actions of %lld lines, %zu findings, verdict %s\n", kPages,
              kObjects, static_cast<long long>(last.actions), static_cast<long long>(last.actionLines),
              last.findings.size(), CheckVerdictName(last.verdict));
  std::printf("              real time   CPU time\n");
  std::printf("load (floor): %7.1f ms  %7.1f ms\n", loadMs, loadCpu);
  std::printf("check:        %7.1f ms  %7.1f ms\n", checkMs, checkCpu);
  std::printf("ratio:        %7.2fx   %7.2fx (goal: within 3x)\n", checkMs / loadMs, checkCpu / loadCpu);
  return 0;
}
