// The confined machine: safe mode's side of the commands and parts
// (platform/SafeMode.h holds the confinement of paths it sets up).
#include "services/SafeModeCommands.h"

#include <QString>
#include <memory>

#include "actions/CmdArgs.h"
#include "actions/CommandApi.h"
#include "actions/Vars.h"
#include "platform/RegistryStore.h"
#include "platform/SafeMode.h"
#include "runtime/AtomicFile.h"
#include "runtime/DiskBudget.h"
#include "runtime/Lifecycle.h"
#include "runtime/MemoryBudget.h"
#include "runtime/Package.h"
#include "runtime/Trace.h"
#include "services/Printing.h"

namespace vl {
namespace {

AnsiString gCommand;  // the confined command running

// The refusal noted since the command began, as its message, taken once:
// the error the command then reports is the refusal, not its own.
AnsiString TakeNotedRefusal() {
  if (LastSafeRefusal().empty()) return {};
  AnsiString m = SafeRefusalMessage(gCommand, LastSafeRefusal());
  ClearSafeRefusal();
  return m;
}

// Plug-ins are libraries of native code: none is loaded.
class RefusingPlugInLoader : public PlugInLoader {
 public:
  void LoadPlugIn(const AnsiString& path) override {
    trace::Record({"error", "Safe mode refused plug-in: " + path});
  }
};

const LifecycleRegistrar kSafeMode("safe-mode", [](LifecycleParticipant& p) {
  p.load = [](LifecycleContext& ctx) {
    if (auto* confined = dynamic_cast<ConfinedMachine*>(&TheMachine()); confined && ctx.package)
      confined->Confine(ctx.package->HostPath(), ctx.package->HostFolder(), ctx.package->ExtractionFolder());
  };
});

}  // namespace

ConfinedMachine::ConfinedMachine() : Machine(Kind::Confined, &TheMachine()) {
  static RefusingPlugInLoader refusing;
  parts_.plugIns.over = &refusing;
  // Until the publication's data folder is known, its registry is in
  // memory: nothing reaches the user's store.
  store_ = std::make_unique<RegistryStore>(QString());
  parts_.registry.over = store_.get();
}

ConfinedMachine::~ConfinedMachine() { Unconfine(); }

void ConfinedMachine::Confine(const AnsiString& packagePath, const AnsiString& packageFolder,
                              const AnsiString& extractionFolder) {
  SetMemoryBudget(kSafeMemoryBudget);
  ConfineToPublication(packagePath, packageFolder, extractionFolder);
  // What the publication leaves on the disk is its data folder, the run's
  // folder and its /tmp among it.
  SetDiskBudget(SafeDataFolder());
  // A write through a link reaches only what a write by its target's name
  // could: inside the roots, and the publication's file by its stand-in.
  SetLinkTargetMap([](const std::string& target) {
    if (SafePathAllowed(target)) return SafeWritePath(target);
    NoteSafeRefusal(target);
    return std::string();
  });
  store_ = std::make_unique<RegistryStore>(QString::fromStdString(SafeDataFolder() + "/registry"));
  parts_.registry.over = store_.get();
  // Print jobs of a run without the system's printers: PDF files in the
  // data folder's "printed", never in the current folder.
  printed_ = std::make_unique<PdfFolderPrintHost>(QString::fromStdString(SafeDataFolder() + "/printed"), true);
  parts_.printers.fallback = printed_.get();
  confined_ = true;
}

void ConfinedMachine::Unconfine() {
  if (!confined_) return;
  confined_ = false;
  ClearSafeRefusal();
  SetMemoryBudget(kDefaultMemoryBudget);
  SetDiskBudget({});
  SetLinkTargetMap(nullptr);
}

bool ConfinedMachine::RunsCommand(CommandContext& c, void (*handler)(CommandContext&), bool refused) {
  // The test build's switch leaves the commands as they are, so that the
  // sandbox alone has to refuse what they reach.
  if (SafeOwnChecksOff()) return false;
  if (refused) {
    SetLastError(SafeRefusalMessage(c.Record().name, ""));
    return true;
  }
  if (!handler) return false;  // not built: reported as such
  // A name the confinement refused makes the refusal the command's result,
  // also for a command that reports nothing otherwise (FileExists).
  ClearSafeRefusal();
  gCommand = c.Record().name;
  SetSafeCommandRunning(true);
  handler(c);
  SetSafeCommandRunning(false);
  if (AnsiString m = TakeNotedRefusal(); !m.empty()) SetLastError(m);
  gCommand.clear();
  return true;
}

AnsiString ConfinedMachine::TakeRefusal() { return TakeNotedRefusal(); }

bool ConfinedMachine::Lets(MachineLeave what) const {
  // The test build's switch lets pages and movies reach what they ask for,
  // so that the sandbox alone has to hold them.
  if (what == MachineLeave::PaneNetwork) return SafeOwnChecksOff();
  return false;
}

}  // namespace vl
