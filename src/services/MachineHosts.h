#pragma once
// The player's machines (runtime/Machine.h): the desktop one, which reaches
// the real network, programs, other programs' windows, pointer, the user's
// registry store and writes print jobs as PDF files in the current folder;
// and the confined one, safe mode (services/SafeModeCommands.h), which wraps
// it. Until one is installed TheMachine() is the null machine, so a test or
// tool that forgets to choose never touches the machine.
//
// The program installs a desktop machine at its start, headless runs
// included (a publication's programs and downloads are real there too); a
// test that needs the machine holds a MachineHostsScope for its span.
#include "runtime/Machine.h"

namespace vl {

// Wraps the machine in force when it is made: what the player's subsystems
// installed there stays in force; where they installed nothing the
// desktop's own parts answer (MachineNet(), MachinePrograms(),
// MachineWindows(), MachineInput(), UserRegistry(), PDF files in the
// current folder, DesktopFiles() and DesktopEnv()).
class DesktopMachine : public Machine {
 public:
  DesktopMachine();
};

// A desktop machine in force for the scope's span.
class MachineHostsScope {
 public:
  MachineHostsScope() : scope_(desktop_) {}
  MachineHostsScope(const MachineHostsScope&) = delete;
  MachineHostsScope& operator=(const MachineHostsScope&) = delete;

 private:
  DesktopMachine desktop_;
  MachineScope scope_;
};

// The same for a span that is not a scope (a test suite's set-up and
// tear-down).
void InstallMachineHosts();
void RemoveMachineHosts();

}  // namespace vl
