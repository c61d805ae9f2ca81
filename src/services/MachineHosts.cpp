#include "services/MachineHosts.h"

#include "services/InputHost.h"
#include "services/NetHost.h"
#include "services/ProgramHost.h"
#include "services/WindowHost.h"

namespace vl {

void InstallMachineHosts() {
  SetNetHost(&MachineNet());
  SetProgramHost(&MachinePrograms());
  SetWindowHost(&MachineWindows());
  SetInputHost(&MachineInput());
}

void RemoveMachineHosts() {
  SetNetHost(nullptr);
  SetProgramHost(nullptr);
  SetWindowHost(nullptr);
  SetInputHost(nullptr);
}

}  // namespace vl
