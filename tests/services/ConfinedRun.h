#pragma once
// A test's safe run: the confined machine in force, confined to one
// publication as the player confines each one it loads; the machine before
// it is back when the object goes.
#include "runtime/Ansi.h"
#include "runtime/Machine.h"
#include "services/SafeModeCommands.h"

namespace vltest {

struct ConfinedRun {
  ConfinedRun(const vl::AnsiString& packagePath, const vl::AnsiString& packageFolder,
              const vl::AnsiString& extractionFolder) {
    confined.Confine(packagePath, packageFolder, extractionFolder);
  }
  vl::ConfinedMachine confined;
  vl::MachineScope inForce{confined};
};

}  // namespace vltest
