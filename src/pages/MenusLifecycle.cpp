// The main menu's share of the publication's life: it is made for the window
// once the objects have started (the tray's icon and menu just before it,
// pages/TrayPublication.cpp, so that one pass prepares the items of both),
// its items follow the variables their captions show and are disabled while
// input is blocked, and both menus and the tray icon go with the pages.
#include <QMenuBar>

#include "pages/MenuItems.h"
#include "pages/RT_Main.h"
#include "runtime/Lifecycle.h"
#include "runtime/Publication.h"

namespace vl {
namespace {

// Every reach of the menus into the window goes to the window of the
// moment: a chained load keeps the same one.
TMenuHost WindowMenuHost() {
  TMenuHost mh;
  mh.runPublicationAction = [](const AnsiString& text, const AnsiString& source, uint8_t flags, uint8_t code) {
    if (TWorkForm* form = WorkForm()) form->RunPublicationAction(text, source, flags, code);
  };
  mh.showApplication = [] {
    if (TWorkForm* form = WorkForm()) {
      form->showNormal();
      form->raise();
      form->activateWindow();
    }
  };
  mh.applicationIconChanged = [](const QIcon& icon) {
    if (TWorkForm* form = WorkForm()) form->setWindowIcon(icon);
  };
  return mh;
}

void MakeMainMenu(LifecycleContext& ctx) {
  TWorkForm* form = WorkForm();
  if (!form || !ctx.publication) return;
  TVelMenus& menus = TheMenus();
  menus.SetHost(WindowMenuHost());
  menus.CreateMainMenu(ctx.publication->mainMenu, form);
  menus.PrepareMenuItems(false);
  // The menu bar takes its height from the window, not from the pages.
  // (menuWidget: menuBar() would make an empty bar for a publication without one.)
  auto* bar = qobject_cast<QMenuBar*>(form->menuWidget());
  if (bar && bar->isVisibleTo(form) && !CoversScreen(ctx.publication->settings.windowStyle))
    form->resize(form->width(), form->height() + bar->sizeHint().height());
}

const LifecycleRegistrar kMenusMade("menus.create",
                                    [](LifecycleParticipant& p) { p.start = MakeMainMenu; });

// Menu items refresh captions that show variables, and the top-level items
// are disabled while input is blocked.
const LifecycleRegistrar kMenus("menus", [](LifecycleParticipant& p) {
  p.varChanged = [](const AnsiString& name, const AnsiString& value) { TheMenus().MenuVariableChanged(name, value); };
  p.inputBlock = [](bool blocked) { TheMenus().SetInputBlocked(blocked); };
});

const LifecycleRegistrar kMenusFreed("menus.free", [](LifecycleParticipant& p) {
  p.destroy = [](LifecycleContext&) { TheMenus().Clear(); };
});

}  // namespace
}  // namespace vl
