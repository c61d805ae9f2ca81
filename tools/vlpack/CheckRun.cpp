// vlpack check runs in a helper program, vlpack-check: the check must know
// what this build of the player plays (its command table with the handlers
// bound, its object types, safe mode's refusals), which only the player's
// libraries know, and linking them would make every list, extract and build
// map the widgets, printing and everything else of the player. The helper is
// the same program with the check linked in, installed in lib/vellion.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "VlPack.h"
#include "runtime/FolderList.h"

namespace {

constexpr const char* kHelper = "vlpack-check";

std::vector<std::string> HelperPlaces() {
  std::vector<std::string> out;
  for (const std::string& dir : vl::ProgramPartFolders(VL_MODULE_DIRS, VL_MODULE_BUILD_DIR))
    out.push_back(dir + "/" + kHelper);
  return out;
}

}  // namespace

int vlpack::CmdCheck(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {kHelper, "check"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  std::string where;
  for (const std::string& place : HelperPlaces()) {
    if (::access(place.c_str(), X_OK) != 0) continue;
    ::execv(place.c_str(), cargv.data());
    std::fprintf(stderr, "vlpack: cannot run %s\n", place.c_str());
    return kUsageError;
  }
  for (const std::string& place : HelperPlaces()) where += "\n  " + place;
  std::fprintf(stderr, "vlpack: check needs %s, which is not installed. It was looked for in:%s\n", kHelper,
               where.c_str());
  return kUsageError;
}
