// The program users start, `vellion`: a small launcher. It answers --help,
// --version and --list-commands itself, from the option table and the list
// the player wrote when it was built, so that those map no library of the
// interface; anything else it hands to the player (vellion-player, in the
// program's modules folder) by exec, with the same arguments and this
// program's own file in VELLION_PROGRAM: that file is the one the user
// started, and the one a stand-alone publication's package is appended to.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "app/ExitStatus.h"
#include "app/ProgramOptions.h"
#include "runtime/FolderList.h"
#include "runtime/ProgramFile.h"

#ifndef VL_VERSION
#define VL_VERSION "0"
#endif

namespace {

constexpr const char* kPlayerName = "vellion-player";
constexpr const char* kCommandListName = "commands.tsv";

std::string OwnFile() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

std::string Find(const char* name, int mode, std::string& tried) {
  for (const std::string& folder : vl::ProgramPartFolders(VL_MODULE_DIRS, VL_MODULE_BUILD_DIR)) {
    const std::string path = folder + "/" + name;
    if (::access(path.c_str(), mode) == 0) return path;
    tried += "\n  " + path;
  }
  return {};
}

int ListCommands() {
  std::string tried;
  const std::string path = Find(kCommandListName, R_OK, tried);
  std::ifstream in(path, std::ios::binary);
  if (path.empty() || !in) {
    std::fprintf(stderr, "vellion: the player's list of commands (%s) is missing; looked for:%s\n", kCommandListName,
                 tried.c_str());
    return vl::kExitStartFailed;
  }
  std::cout << in.rdbuf();
  std::cout.flush();
  return std::cout ? vl::kExitOk : vl::kExitStartFailed;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string own = OwnFile();
  // Only a command line the option table reads as one of the three is
  // answered here; every other one, a wrong one included, is the player's.
  vl::TCommandLine cl;
  std::string error;
  if (argc > 0 && vl::ParseCommandLine(argc, argv, cl, error) && cl.alone) {
    switch (*cl.alone) {
      case vl::TOptionId::Help: std::fputs(vl::HelpText().c_str(), stdout); return vl::kExitOk;
      case vl::TOptionId::Version: std::printf("vellion %s\n", VL_VERSION); return vl::kExitOk;
      default: return ListCommands();
    }
  }
  std::string tried;
  const std::string player = Find(kPlayerName, X_OK, tried);
  if (player.empty()) {
    std::fprintf(stderr, "vellion: the player (%s) is missing; looked for:%s\n", kPlayerName, tried.c_str());
    return vl::kExitStartFailed;
  }
  if (!own.empty()) ::setenv(vl::kProgramFileVariable, own.c_str(), 1);
  ::execv(player.c_str(), argv);
  std::fprintf(stderr, "vellion: %s cannot start: %s\n", player.c_str(), std::strerror(errno));
  return vl::kExitStartFailed;
}
