// save_loop FILE [once]: the player's SaveVariables of a large variable into
// FILE, again and again (or once), for the test that kills it while it
// saves. Each generation's value carries its number in every block, so a
// file made of two generations, or cut short, shows.
#include <cstdio>
#include <string>

#include "actions/Vars.h"
#include "runtime/MachineFiles.h"

namespace {

std::string Generation(long gen) {
  char block[24];
  std::snprintf(block, sizeof block, "%015ld|", gen);
  std::string value;
  value.reserve(1 << 18);
  while (value.size() < (1u << 18)) value += block;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  // A program: it saves on the real disk.
  vl::InstallDesktopMachine();
  const bool once = argc > 2 && std::string(argv[2]) == "once";
  for (long gen = 1;; ++gen) {
    vl::SetVariable("[big]", Generation(gen));
    vl::SetVariable("[gen]", std::to_string(gen));
    vl::SaveVariables(argv[1]);
    if (!vl::GetVariableValue("LastError", 0).empty()) {
      std::fprintf(stderr, "save_loop: %s\n", vl::GetVariableValue("LastError", 0).c_str());
      return 1;
    }
    if (once) return 0;
  }
}
