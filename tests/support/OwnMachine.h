#pragma once
// A machine of a test's own.
#include "runtime/Machine.h"
#include "runtime/MachineFiles.h"

namespace vltest {

// A null machine of the test's own for the object's span: the parts the test
// installs (SetDialogService(), SetPlugInLoader(), ...) go with it. Declare
// it after the parts, so they outlive it. The files and the environment of
// the machine in force stay: a test that reads a package it wrote on the disk
// (a fixture's DesktopMachineScope) keeps the disk.
class OwnNullMachine {
 public:
  OwnNullMachine() : scope_(Carried(machine_)) {}
  OwnNullMachine(const OwnNullMachine&) = delete;
  OwnNullMachine& operator=(const OwnNullMachine&) = delete;

 private:
  static vl::Machine& Carried(vl::Machine& own) {
    vl::Machine& now = vl::TheMachine();
    own.Install(&vl::MachineParts::files, now.Installed(&vl::MachineParts::files));
    own.Install(&vl::MachineParts::env, now.Installed(&vl::MachineParts::env));
    return own;
  }
  vl::Machine machine_;
  vl::MachineScope scope_;
};

}  // namespace vltest
