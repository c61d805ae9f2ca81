// A tray publication lives in the system tray: its icon and menu are made at
// start (before the main menu, so that one pass prepares the items of both),
// it waits there when it has no start-up action, goes there once it has
// started unless it asks to stay ([StartInSystemTray] "FALSE"), and whenever
// it is minimised. Where the desktop has no tray its window is shown as any
// other.
#include <QMetaObject>

#include "actions/DateTime.h"
#include "actions/Interpreter.h"
#include "actions/Vars.h"
#include "pages/MenuItems.h"
#include "pages/RT_Main.h"
#include "runtime/Global.h"
#include "runtime/Lifecycle.h"
#include "runtime/Package.h"
#include "runtime/Publication.h"

namespace vl {
namespace {

bool TrayPublication() { return ThePackage().Header().PublicationKind == kPublicationKindTray; }

// The tray can take the window: there is an icon to bring it back.
bool TrayTakesWindow() { return TrayPublication() && TheMenus().TrayIcon() && TVelTrayIcon::Available(); }

void MakeTray(LifecycleContext& ctx) {
  if (!TrayPublication() || !ctx.publication) return;
  const TPublication& pub = *ctx.publication;
  TheMenus().CreateTray(pub.trayMenu, pub.settings.title);
  if (pub.settings.startupAction.empty() && TrayTakesWindow()) ctx.hiddenAtStart = true;
}

// Once the first page is shown and the start-up action has run.
void ToTrayOnceStarted(LifecycleContext& ctx) {
  TWorkForm* form = WorkForm();
  if (ctx.hiddenAtStart || !form || form->Closed() || !form->isVisible() || form->isMinimized() ||
      RunningActions() != 0 || !TrayTakesWindow() ||
      SameTextInvariant(GetVariableValue("StartInSystemTray", NowDateTime()), "FALSE"))
    return;
  form->hide();
}

// Minimised, the window leaves the task bar for the tray (once the
// minimising is done: hiding in the middle of it would undo it).
void ToTrayWhenMinimised(TWindowChange change) {
  TWorkForm* form = WorkForm();
  if (change != TWindowChange::Minimised || !form || !TrayTakesWindow()) return;
  QMetaObject::invokeMethod(
      form,
      [form] {
        if (form->isMinimized()) form->hide();
      },
      Qt::QueuedConnection);
}

const LifecycleRegistrar kTray("tray", [](LifecycleParticipant& p) {
  p.start = MakeTray;
  p.running = ToTrayOnceStarted;
  p.windowState = ToTrayWhenMinimised;
});

}  // namespace
}  // namespace vl
