// The plug-ins take part in the publication's life: the loader is installed
// before the package hands over its plug-ins, the plug-ins hear that the
// publication started, that the window changed (the lifecycle's window
// state), that the page changes and that it closes, and
// their libraries are unloaded after the variables are cleared.
#include "actions/CommandTable.h"
#include "platform/PrivateTemp.h"
#include "plugins/PlugIns.h"
#include "runtime/PlugInFolder.h"
#include "runtime/Lifecycle.h"
#include "vellion/plugin.h"

namespace vl {
namespace {

// Their places (pages/StartOrder.cpp): the loader before the package hands
// its plug-ins over ("plug-ins"), the notices right after it, the unloading
// after the variables are cleared and before the menus go.

// The plug-ins hear of the main window (its moves and sizes, minimising,
// the application's activation) from the first paint until the close
// begins, and only when there are plug-ins to tell.
bool gTellWindow = false;

void TellWindow(TWindowChange change) {
  if (!gTellWindow) return;
  switch (change) {
    case TWindowChange::Moved:
    case TWindowChange::Resized: ThePlugIns().Broadcast(VL_MSG_MOVED, 0); break;
    case TWindowChange::Minimised: ThePlugIns().Broadcast(VL_MSG_MINIMISED, 0); break;
    case TWindowChange::Restored: ThePlugIns().Broadcast(VL_MSG_RESTORED, 0); break;
    case TWindowChange::Activated: ThePlugIns().Broadcast(VL_MSG_ACTIVATED, 0); break;
    case TWindowChange::Deactivated: ThePlugIns().Broadcast(VL_MSG_DEACTIVATED, 0); break;
  }
}

const LifecycleRegistrar kLoader("plug-ins.loader", [](LifecycleParticipant& p) {
  p.load = [](LifecycleContext&) {
    // A confined machine's refusing loader stands in front of it.
    SetPlugInLoader(&ThePlugIns());
    SetPlugInExtractionFolder(Utf8ToAnsi(RunExtractionFolder()));
  };
});

const LifecycleRegistrar kEvents("plug-ins.events", [](LifecycleParticipant& p) {
  // Once every plug-in of the package has loaded (the pages are in the
  // window by then), so that every one of them hears it.
  p.start = [](LifecycleContext&) { ThePlugIns().Broadcast(VL_MSG_PAGES_LOADED, 0); };
  p.started = [](LifecycleContext&) {
    ThePlugIns().Broadcast(VL_MSG_STARTED, 0);
    gTellWindow = ThePlugIns().LoadedCount() > 0;
  };
  p.shutdown = [](LifecycleContext&) {
    gTellWindow = false;
    ThePlugIns().Broadcast(VL_MSG_CLOSING, 0);
  };
  p.windowState = TellWindow;
  // Before the switch, with the page it goes to.
  p.pageChanging = [](int page) { ThePlugIns().Broadcast(VL_MSG_PAGE_CHANGE, page); };
});

const LifecycleRegistrar kFreed("plug-ins.free", [](LifecycleParticipant& p) {
  p.destroy = [](LifecycleContext&) {
    gTellWindow = false;
    // Freeing the groups unloads the libraries; the built-in commands stay.
    if (ThePlugIns().LoadedCount() > 0) CommandTable().BuildBuiltinTable();
  };
});

}  // namespace
}  // namespace vl
