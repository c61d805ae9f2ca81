#include "services/MachineHosts.h"

#include <memory>

#include "platform/RegistryStore.h"
#include "runtime/MachineFiles.h"
#include "services/InputHost.h"
#include "services/NetHost.h"
#include "services/Printing.h"
#include "services/ProgramHost.h"
#include "services/WindowHost.h"

namespace vl {

DesktopMachine::DesktopMachine() : Machine(Kind::Desktop, &TheMachine()) {
  static PdfFolderPrintHost inCurrentFolder;
  parts_.net.fallback = &MachineNet();
  parts_.programs.fallback = &MachinePrograms();
  parts_.windows.fallback = &MachineWindows();
  parts_.input.fallback = &MachineInput();
  parts_.registry.fallback = &UserRegistry();
  parts_.printers.fallback = &inCurrentFolder;
  // The program installed the real files and environment at its start,
  // before there was an application to make this machine with; these are
  // the same, for a desktop machine made where nothing was installed.
  parts_.files.fallback = &DesktopFiles();
  parts_.env.fallback = &DesktopEnv();
}

namespace {
std::unique_ptr<MachineHostsScope>& Installed() {
  static std::unique_ptr<MachineHostsScope> scope;
  return scope;
}
}  // namespace

void InstallMachineHosts() {
  if (!Installed()) Installed() = std::make_unique<MachineHostsScope>();
}

void RemoveMachineHosts() { Installed().reset(); }

}  // namespace vl
