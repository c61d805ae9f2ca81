// Printing takes part in the publication's life: the print dialog gate
// reads the publication's BYPASSPRINTDLG= (which the /B switch turns on
// after the load, so it is read when a command asks), and a windowed run
// prints on the system's printers while headless runs and the off-screen
// platform of the tests write PDF files in the current folder.
#include <QGuiApplication>

#include "runtime/Lifecycle.h"
#include "runtime/Publication.h"
#include "services/Printing.h"

namespace vl {
namespace {

bool WantsSystemPrinters(const LifecycleContext& ctx) {
  if (ctx.headless || !qGuiApp) return false;
  const QString platform = QGuiApplication::platformName();
  return platform != "offscreen" && platform != "minimal";
}

const LifecycleRegistrar kPrint("printing", kLifePrinting, [](LifecycleParticipant& p) {
  p.load = [](LifecycleContext& ctx) {
    SetPrintBypassSource(ctx.publication ? &ctx.publication->settings.bypassPrintDlg : nullptr);
    static SystemPrintHost system;
    SetPrintHost(WantsSystemPrinters(ctx) ? &system : nullptr);
  };
  p.destroy = [](LifecycleContext&) { SetPrintBypassSource(nullptr); };
});

}  // namespace
}  // namespace vl
