// Printing takes part in the publication's life: the print dialog gate
// reads the publication's BYPASSPRINTDLG= (which the /B switch turns on
// after the load, so it is read when a command asks), and a windowed run
// prints on the system's printers while headless runs and the off-screen
// platform of the tests write PDF files in the current folder (a safe run's
// in its data folder).
#include <QGuiApplication>

#include "runtime/Lifecycle.h"
#include "runtime/Machine.h"
#include "runtime/Publication.h"
#include "services/Printing.h"

namespace vl {
namespace {

bool WantsSystemPrinters(const LifecycleContext& ctx) {
  if (ctx.headless || !qGuiApp) return false;
  const QString platform = QGuiApplication::platformName();
  return platform != "offscreen" && platform != "minimal";
}

const LifecycleRegistrar kPrint("printing", [](LifecycleParticipant& p) {
  p.load = [](LifecycleContext& ctx) {
    static SystemPrintHost system;
    const bool printers = WantsSystemPrinters(ctx);
    // An untrusted publication never prints without the user seeing the
    // print dialog (the confined machine does not let it), and where there
    // are no system printers its PDF files go where the machine puts them:
    // the confined machine's data folder, never the current folder.
    const bool unseen = TheMachine().Lets(MachineLeave::UnseenPrinting);
    const bool* bypass = ctx.publication ? &ctx.publication->settings.bypassPrintDlg : nullptr;
    SetPrintBypassSource(unseen || !printers ? bypass : nullptr);
    SetPrintHost(printers ? &system : nullptr);
  };
  p.destroy = [](LifecycleContext&) { SetPrintBypassSource(nullptr); };
});

}  // namespace
}  // namespace vl
