// The order in which the subsystems hear the publication's life: one list,
// in start-up order, then the close and the destroy, then the keys. A
// subsystem takes part under its name (runtime/Lifecycle.h); a new one adds
// its name here, after what it must follow and before what must follow it.
// The test pages/WorkFormTest holds every participant to a place here.
#include "pages/StartOrder.h"

#include "runtime/Lifecycle.h"

namespace vl {

const std::vector<std::string>& LifecycleOrder() {
  static const std::vector<std::string> order = {
      "display-switch",       // opening: what the package asks of the screen
      "instance",             // opened: the single-instance hand-over, the macros channel
      "splash",               // opened: the splash (after the hand-over); destroy: closed
      "drive-map",            // load: the package's drive, names to host paths
      "extraction-folder",    // load: the extraction folder
      "safe-mode",            // load: safe mode's confinement (after the extraction folder)
      "mail",                 // load: network texts; closeQuery: mail being sent
      "web-links",            // load: the title prefix of web-browser player links
      "web-find",             // load: the find texts of web-browser objects
      "screen-saver",         // load: a running screen saver full screen and on top, its settings' start page; started, close: mouse exit
      "start-switches",       // load: /B, /K<page> (after the screen saver's start page)
      "cursors",              // load: the cursor table
      "exit-password",        // closeQuery: EXITPASSWORD=
      "fonts",                // load: embedded fonts
      "shutdown-action",      // closeQuery: SHUTDOWNACTION=, may veto
      "pictures",             // load: the picture cache's size
      "dialogs",              // load: dialog texts and pictures
      "help",                 // load: the help file and its host; destroy: both forgotten
      "variables",            // load: the error display's settings
      "functions",            // load: the function file loaded last forgotten
      "debugger",             // load: a test run's debugger; close: its session ended
      "plug-ins.loader",      // load: the plug-in loader and its folder
      "plug-ins",             // start: PreparePlugIns
      "plug-ins.events",      // started, shutdown, pageEnter: notices to plug-ins
      "floating.link",        // start: the floating windows' link to the window; windowState: minimised with it
      "programs.link",        // start: the programs' link to the window (chained loads among them)
      "find",                 // load, start: what Find searches; shutdown, close: the find window closed
      "floating",             // shutdown, close: floating windows and popups closed
      "popups",               // shutdown, close: a waiting popup dismissed
      "menus",                // varChanged, inputBlock: menu items
      "movers",               // pageLeave, close: path movements stopped; close: transitions ended
      "programs",             // close: every program host closed detached
      "objects",              // start: OM_START; shutdown; varChanged; pages
      "placement",            // start: the saved placement; close: saved
      "tray",                 // start: tray icon and menu; running, windowState: to the tray
      "menus.create",         // start: the main menu (after the objects started)
      "objects.free",         // destroy: every object freed
      "floating.unlink",      // destroy: the floating windows' link emptied, once the pages are gone
      "programs.unlink",      // destroy: the programs' link emptied
      "variables.clear",      // destroy: the variables cleared
      "plug-ins.free",        // destroy: plug-ins unloaded
      "menus.free",           // destroy: main menu, tray menu, tray icon
      "dialogs.free",         // destroy: dialog pictures no longer loaded
      "pictures.free",        // destroy: the picture cache emptied
      "keys.page",            // key: the page's hot-keys and Tab order
      "screen-saver.esc",     // key: Esc always ends a screen saver
      "keys.esc",             // key: Esc as the publication allows it
      "keys.help",            // key: F1
      "keys.pages",           // key: PageUp, PageDown, Home, End
      "keys.player",          // key: the player's own (full screen, zoom, picture of the page)
      "media",                // load: media texts; close: every medium stopped
      "cartoons",             // pageLeave, pageEnter: cartoons held over a page change
      "printing",             // load: where print jobs go, the print dialog's bypass
      "display",              // close: the black display cover freed
      "package",              // close: embedded files; destroy: package closed
      "clock-variables",      // started (after the others): the time variables' tick; close: stopped
      "fonts.free",           // destroy: the font registry released
  };
  return order;
}

namespace {

// Every program and test that has the pages has their order, before
// anything runs a hook.
struct InstallOrder {
  InstallOrder() { Lifecycle().SetOrder(LifecycleOrder()); }
};
const InstallOrder kInstallOrder;

}  // namespace
}  // namespace vl
