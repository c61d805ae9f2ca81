#pragma once
// Safe mode is the confined machine (platform/SafeMode.h says what it
// confines): it wraps the machine in force and
// - refuses the commands marked SafeRefused in actions/Commands.def, and
//   reports a file name the confinement refused as the running command's
//   refusal for those marked SafeConfined, without touching their handlers;
// - refuses plug-ins;
// - keeps the registry in a store of the publication's data folder, and
//   print jobs of a run without the system's printers as PDF files there;
// - answers false to Lets() (runtime/Machine.h) for what safe mode holds
//   back elsewhere.
// The kernel sandbox (platform/Sandbox.h) is the second layer below it.
#include <memory>

#include "runtime/Ansi.h"
#include "runtime/Host.h"
#include "runtime/Machine.h"

namespace vl {

class PdfFolderPrintHost;

class ConfinedMachine : public Machine {
 public:
  ConfinedMachine();
  ~ConfinedMachine() override;

  // The confinement for one publication (its package file and folder, its
  // extraction folder; ANSI host paths): its data folder, roots, drive tree,
  // registry store and budgets. Called when each publication loads.
  void Confine(const AnsiString& packagePath, const AnsiString& packageFolder, const AnsiString& extractionFolder);

  bool RunsCommand(CommandContext& c, void (*handler)(CommandContext&), bool refused) override;
  AnsiString TakeRefusal() override;
  bool Lets(MachineLeave what) const override;

 private:
  void Unconfine();
  std::unique_ptr<RegistryStore> store_;
  std::unique_ptr<PrintHost> printed_;
  bool confined_ = false;
};

}  // namespace vl
