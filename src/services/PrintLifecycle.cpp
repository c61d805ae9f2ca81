// Printing takes part in the publication's life: the print dialog gate
// reads the publication's BYPASSPRINTDLG= (which the /B switch turns on
// after the load, so it is read when a command asks), and a windowed run
// prints on the system's printers while headless runs and the off-screen
// platform of the tests write PDF files in the current folder (a safe run's
// in its data folder).
#include <sys/stat.h>

#include <QGuiApplication>
#include <memory>

#include "platform/SafeMode.h"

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

const LifecycleRegistrar kPrint("printing", [](LifecycleParticipant& p) {
  p.load = [](LifecycleContext& ctx) {
    static SystemPrintHost system;
    const bool printers = WantsSystemPrinters(ctx);
    // An untrusted publication never prints without the user seeing the
    // print dialog, and its PDF files go into its data folder, never into
    // the current folder.
    const bool safe = SafeModeOn();
    SetPrintBypassSource(ctx.publication && !(safe && printers) ? &ctx.publication->settings.bypassPrintDlg : nullptr);
    if (safe && !printers) {
      const std::string folder = SafeDataFolder() + "/printed";
      ::mkdir(folder.c_str(), 0700);
      static std::unique_ptr<PdfFolderPrintHost> inData;
      inData = std::make_unique<PdfFolderPrintHost>(QString::fromStdString(folder));
      SetPrintHost(inData.get());
      return;
    }
    SetPrintHost(printers ? &system : nullptr);
  };
  p.destroy = [](LifecycleContext&) { SetPrintBypassSource(nullptr); };
});

}  // namespace
}  // namespace vl
