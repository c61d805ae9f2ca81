// Every benchmark is a program: it works on the real machine's files from
// its start, as the player does.
#include "runtime/MachineFiles.h"

namespace {
const bool kDesktopMachine = (vl::InstallDesktopMachine(), true);
}  // namespace
