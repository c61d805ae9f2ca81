// The main window's own participants in the publication's life: the
// extraction folder and the two checks of the close query that belong to
// the publication (the exit password and the shut-down action, which may
// veto). The menus' are in MenusLifecycle.cpp.
#include "actions/DateTime.h"
#include "actions/Interpreter.h"
#include "actions/Vars.h"
#include "platform/PrivateTemp.h"
#include "runtime/Global.h"
#include "runtime/Lifecycle.h"
#include "runtime/Machine.h"
#include "runtime/Package.h"
#include "runtime/Publication.h"
#include "windows/Password.h"

namespace vl {
namespace {

// The system's temporary folder is replaced by this run's own folder.
void ChooseFolder(LifecycleContext& ctx) {
  if (!ctx.package || !ctx.publication) return;
  TPackage& pkg = *ctx.package;
  // The folder chosen is written back into the settings the publication
  // carries, as [ExtractDir] shows it.
  TPublicationSettings& s = ctx.publication->settings;
  const AnsiString temp = Utf8ToAnsi(RunExtractionFolder());
  // An untrusted publication does not choose where its files go (its own
  // folder, the Windows folder, a folder it names): they go into this run's
  // folder, which safe mode allows and nothing else shares.
  int op = s.extractOp;
  if (!TheMachine().Lets(MachineLeave::ChosenFolders))
    op = (op & ~(kExtractOpWindowsFolder | kExtractOpPublicationFolder | kExtractOpCustomFolder)) | kExtractOpTempFolder;
  const AnsiString folder = ChooseExtractionFolder(op, s.extractDir, pkg.HostFolder(), temp, AnsiString());
  pkg.SetExtractOp(s.extractOp);
  pkg.SetExtractionFolder(folder);
  s.extractDir = folder;
}

const char* SourceName(int source) {
  switch (source) {
    case 1: return "Vellion";
    case 2: return "CloseButton";
    default: return "Windows";
  }
}

// An untrusted publication cannot keep the user in: in safe mode the close
// box and Esc always end the run (no exit password, no veto).
bool ExitPassword(LifecycleContext& ctx) {
  if (!ctx.publication || !TheMachine().Lets(MachineLeave::KeepUserIn)) return true;
  const AnsiString& pw = ctx.publication->settings.exitPassword;
  return pw.empty() || PasswordDialog(pw) == PasswordResult::Accepted;
}

// The shut-down action runs once, with [ShutdownStatus] "TRUE" and the
// source of the close; setting the status to anything else keeps the
// publication open. Both variables are gone afterwards.
bool ShutdownAction(LifecycleContext& ctx) {
  if (!ctx.publication || ctx.shuttingDown) return true;
  const AnsiString& action = ctx.publication->settings.shutdownAction;
  if (action.empty()) return true;
  SetVariable("[ShutdownStatus]", "TRUE");
  SetVariable("[ShutdownSource]", SourceName(ctx.shutdownSource));
  RunAction(action, 0, kEventShutdown, kOriginPublication, "");
  const bool go = SameTextInvariant(GetVariableValue("ShutdownStatus", NowDateTime()), "TRUE");
  GlobalVars().Remove("ShutdownStatus");
  GlobalVars().Remove("ShutdownSource");
  ctx.shutdownSource = 0;
  return go || !TheMachine().Lets(MachineLeave::KeepUserIn);
}

const LifecycleRegistrar kExtraction("extraction-folder",
                                     [](LifecycleParticipant& p) { p.load = ChooseFolder; });
const LifecycleRegistrar kExitPassword("exit-password",
                                       [](LifecycleParticipant& p) { p.closeQuery = ExitPassword; });
const LifecycleRegistrar kShutdownAction("shutdown-action",
                                         [](LifecycleParticipant& p) { p.closeQuery = ShutdownAction; });

}  // namespace
}  // namespace vl
