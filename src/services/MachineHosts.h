#pragma once
// The hosts that reach beyond the player: the network, other programs,
// other programs' windows, and the real pointer. Until one of them is
// installed its accessor answers with a headless host that reaches nothing
// (no connection, no process started or seen, no window, a virtual
// pointer), so a test or tool that forgets to choose never touches the
// machine. The program installs the real ones at its start, headless runs
// included (a publication's programs and downloads are real there too);
// a test that needs one installs it, for its own span, with a
// MachineHostsScope.
namespace vl {

// Net(), Programs(), Windows() and Input() answer with MachineNet(),
// MachinePrograms(), MachineWindows() and MachineInput() (the last needs the
// application object, whose platform says whether the pointer is real).
void InstallMachineHosts();
// Back to the headless hosts.
void RemoveMachineHosts();

struct MachineHostsScope {
  MachineHostsScope() { InstallMachineHosts(); }
  ~MachineHostsScope() { RemoveMachineHosts(); }
  MachineHostsScope(const MachineHostsScope&) = delete;
  MachineHostsScope& operator=(const MachineHostsScope&) = delete;
};

}  // namespace vl
