/*
 * Holds the machine in force as one pointer; TheMachine() answers a static null machine while no
 * MachineScope has installed one.
 */
#include "runtime/Machine.h"

namespace vl {
namespace {
Machine* gMachine = nullptr;
}  // namespace

Machine::~Machine() = default;

Machine& TheMachine() {
  static Machine null;
  return gMachine ? *gMachine : null;
}

MachineScope::MachineScope(Machine& machine) : previous_(gMachine) { gMachine = &machine; }
MachineScope::~MachineScope() { gMachine = previous_; }

}  // namespace vl
