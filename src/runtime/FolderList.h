#pragma once
// Lists of folders fixed at build time (the install's module folders) are
// written as the shell writes PATH: ":"-separated, empty entries skipped.
// Header only: the launcher, which links none of the player, uses it too.
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

// The folders fixed when the program was built (VL_PROGRAM_FOLDERS in
// CMakeLists.txt): the installation's module folders and the build tree's.
// A file built without them has none.
#ifndef VL_MODULE_DIRS
#define VL_MODULE_DIRS ""
#endif
#ifndef VL_MODULE_BUILD_DIR
#define VL_MODULE_BUILD_DIR ""
#endif

namespace vl {

inline std::vector<std::string> SplitFolderList(std::string_view list) {
  std::vector<std::string> out;
  while (!list.empty()) {
    const size_t colon = list.find(':');
    const std::string_view dir = list.substr(0, colon);
    if (!dir.empty()) out.emplace_back(dir);
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  return out;
}

// The folders a program looks in for a part of the program it starts (the
// player, vlpack's check, the list of commands), in order: beside the
// program, ../lib/vellion from its folder (an installation, and the build
// tree), the build tree's modules folder `buildFolder` (a program built here
// and copied elsewhere, as `vlpack build --host` does), then the
// installation's fixed folders `installedFolders`.
inline std::vector<std::string> ProgramPartFolders(std::string_view installedFolders, std::string_view buildFolder) {
  std::vector<std::string> out;
  char own[4096];
  const ssize_t n = ::readlink("/proc/self/exe", own, sizeof own - 1);
  if (n > 0) {
    std::string folder(own, static_cast<size_t>(n));
    folder.erase(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/'));
    out.push_back(folder);
    out.push_back(folder + "/../lib/vellion");
  }
  for (std::string& dir : SplitFolderList(buildFolder)) out.push_back(std::move(dir));
  for (std::string& dir : SplitFolderList(installedFolders)) out.push_back(std::move(dir));
  return out;
}

}  // namespace vl
