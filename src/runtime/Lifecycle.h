#pragma once
// The life of a publication as every subsystem hears it. The main window
// (pages/RT_Main.cpp) runs the steps that are its own (opening the package,
// reading the publication, laying out the window, the start password, the
// start page, its menus and tray icon, the first paint) and calls the
// registry below for everything else; a subsystem takes part from its own
// folder with a static `LifecycleRegistrar`, the way commands bind with
// `CommandBinder`:
//
//   static const vl::LifecycleRegistrar kLife("menus", [](vl::LifecycleParticipant& p) {
//     p.varChanged = [](const vl::AnsiString& name, const vl::AnsiString& value) { ... };
//     p.inputBlock = [](bool blocked) { ... };
//   });
//
// Every hook runs over the participants in the order of one list of their
// names, which the start-up gives (`SetOrder`; the player's list is in
// pages/StartOrder.cpp, with what each step does and why it stands where it
// does). A subsystem that takes part at two different moments registers two
// participants ("package" and "package.close", say).
//
// The hooks, and when the main window calls them (the start-up steps in
// this order):
//   opening     FormCreate, before the package is opened (the display switch
//               installs what the package asks of the screen)
//   opened      the package is open, the publication not read yet: a
//               participant may end the start quietly (the single-instance
//               hand-over, `endQuietly`); `load` may ask for a start page
//               (`startPage`: a screen saver's settings, /K)
//   load        FormCreate, once the publication is read and before the page
//               objects are built (extraction folder, cursors, fonts, the
//               picture cache, the dialogs' and the variables' settings)
//   start       FormCreate, once the start page is current (plug-ins, the
//               start notice to the objects); the main window makes its
//               menus and tray icon itself right after this pass
//   started     the first paint, before the first page is shown
//   running     the first paint, once the first page is shown and the
//               start-up action has run (a tray publication goes to the tray)
//   closeQuery  FormCloseQuery: any participant may refuse the close (mail
//               in progress, the exit password, the shut-down action); the
//               first refusal ends the query
//   shutdown    FormCloseQuery accepted (slide show stopped, the page's exit
//               action run): shutting down is set, no new action starts
//   close       FormClose: the placement saved; timers, media, movements
//               stopped
//   destroy     FormDestroy: what the publication holds is freed
// And while the publication runs:
//   varChanged  after every variable change (NotifyVariableChanged)
//   modalState  a modal dialog or a blocking report begins (false) or ends
//               (true)
//   inputBlock  user input is blocked (true) or free again (false): only the
//               first take and the last release of InputLock reach it
//   key         a key pressed in the main window while input is free: the
//               first participant that answers true takes it (the page's
//               hot-keys and Tab order, Esc, F1, the page keys)
//   windowState the main window was minimised, restored, moved or resized,
//               or the application became active or inactive (from the first
//               paint until the window closes)
//   pageChanging  a real page change is about to happen (the target page)
//   pageLeave / pageEnter / pageShown   the page switch
//
// The registry is in the core and knows no widgets: a participant that needs
// the main window lives in the player library and reaches it there.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/Ansi.h"

namespace vl {

class TPackage;
struct TPublication;

// What the main window tells the participants. Plain values: the core may
// read them, nothing here needs a widget.
struct LifecycleContext {
  TPackage* package = nullptr;
  TPublication* publication = nullptr;
  bool headless = false;
  // The program's start: the package's path, its parameters (the
  // command-line text), whether the display may be switched and whether the
  // single-instance hand-over and the macros channel are wanted.
  AnsiString packagePath;
  std::vector<AnsiString> args;
  bool displaySwitch = false;
  bool channel = false;
  // A chained load: the publication starts (or closes) in place of another
  // in the same window.
  bool chained = false;
  // The chained load's options (TChainOption): the closing publication was
  // full screen, clear the variables, close the floating windows.
  bool fromFullScreen = false;
  bool clearVariables = false;
  bool closeWindows = false;
  // The close: already shutting down (the shut-down action runs once), and
  // who asked ([ShutdownSource]: 0 "Windows", 1 "Vellion", 2 "CloseButton";
  // the shut-down action sets it back to 0 once it has run).
  bool shuttingDown = false;
  int shutdownSource = 0;
  // A participant that refuses the close may say why (for traces and tests).
  AnsiString refusedBy;
  // `opened`: the start ends here without a word (another copy took over).
  bool endQuietly = false;
  // `load`: the start page asked for (0: the package's own).
  int startPage = 0;
  // `start`: the window is not shown at start (a tray publication waits in
  // the tray); read by the later hooks too.
  bool hiddenAtStart = false;
  // A `load` participant without which the publication must not run (the
  // debugger of a test run that did not start) sets the message it has
  // shown the user: the start ends there and the program with status 2.
  AnsiString startFailure;
};

// The chained load's options, as the main window keeps them.
enum TChainOption : unsigned {
  kChainFromFullScreen = 1,  // the closing publication was full screen: the window is laid out anew
  kChainClearVariables = 2,
  kChainCloseWindows = 4,
};

// What the main window tells of itself through `windowState`.
enum class TWindowChange {
  Minimised,
  Restored,  // no longer minimised
  Moved,
  Resized,
  Activated,  // the application became active
  Deactivated,
};

struct LifecycleParticipant {
  const char* name = "";
  // A participant the order's list does not name stands right after the
  // one named here (a test's stand-in for a subsystem), else after every
  // listed one, in the order of registering.
  const char* after = "";
  std::function<void(LifecycleContext&)> opening;
  std::function<void(LifecycleContext&)> opened;
  std::function<void(LifecycleContext&)> load;
  std::function<void(LifecycleContext&)> start;
  std::function<void(LifecycleContext&)> started;
  std::function<void(LifecycleContext&)> running;
  std::function<bool(LifecycleContext&)> closeQuery;  // false refuses the close
  std::function<void(LifecycleContext&)> shutdown;
  std::function<void(LifecycleContext&)> close;
  std::function<void(LifecycleContext&)> destroy;
  std::function<void(const AnsiString& bracketName, const AnsiString& value)> varChanged;
  std::function<void(bool ended)> modalState;
  std::function<void(bool blocked)> inputBlock;
  // `key` is a Qt key code, `modifiers` Qt's keyboard modifiers as bits.
  std::function<bool(int key, unsigned modifiers)> key;
  std::function<void(TWindowChange change)> windowState;
  std::function<void(int page)> pageChanging;
  std::function<void(int page, bool withMaster)> pageLeave;
  std::function<void(int page, bool withMaster)> pageEnter;
  std::function<void(int page, bool withMaster)> pageShown;
};

class LifecycleRegistry {
 public:
  // Adds a participant; one with the same name replaces the earlier one.
  void Register(LifecycleParticipant participant);
  // The order of the participants, by name (see LifecycleParticipant::after
  // for those it does not name). The participants are placed anew.
  void SetOrder(std::vector<std::string> names);
  // The participants registered that the order does not name (for the
  // check that every subsystem has its place).
  std::vector<const char*> Unlisted() const;
  // Removes the participant of that name (tests, plug-ins going away).
  void Unregister(std::string_view name);

  void Opening(LifecycleContext& ctx);
  void Opened(LifecycleContext& ctx);
  void Load(LifecycleContext& ctx);
  void Start(LifecycleContext& ctx);
  void Started(LifecycleContext& ctx);
  void Running(LifecycleContext& ctx);
  // True when every participant accepted the close.
  bool CloseQuery(LifecycleContext& ctx);
  void Shutdown(LifecycleContext& ctx);
  void Close(LifecycleContext& ctx);
  void Destroy(LifecycleContext& ctx);
  void VarChanged(const AnsiString& bracketName, const AnsiString& value);
  void ModalState(bool ended);
  void InputBlock(bool blocked);
  // True when a participant took the key.
  bool Key(int key, unsigned modifiers);
  void WindowState(TWindowChange change);
  void PageChanging(int page);
  void PageLeave(int page, bool withMaster);
  void PageEnter(int page, bool withMaster);
  void PageShown(int page, bool withMaster);

  // The participants in calling order (for --list and tests).
  const std::vector<LifecycleParticipant>& Participants() const { return list_; }
  // The names of the participants that have `hook`, in calling order.
  template <typename M>
  std::vector<const char*> NamesWith(M LifecycleParticipant::*hook) const {
    std::vector<const char*> names;
    for (const LifecycleParticipant& p : list_)
      if (p.*hook) names.push_back(p.name);
    return names;
  }

 private:
  template <typename M, typename F>
  bool Walk(M member, F&& invoke);
  template <typename M, typename... A>
  void Each(M member, A&&... args);

  // Where a participant stands: its place in the order, then its place
  // among those standing there.
  using TPlace = std::pair<size_t, uint64_t>;
  TPlace Place(const LifecycleParticipant& p) const;

  std::vector<LifecycleParticipant> list_;
  std::vector<TPlace> places_;  // of list_'s participants, ascending
  std::vector<std::string> order_;
  // Each participant's serial number of registering (the tie-breaker).
  std::vector<std::pair<std::string, uint64_t>> serials_;
  uint64_t nextSerial_ = 0;
  // Bumped by every change of the list: a pass over the participants finds
  // its place again when a hook changed the list under it.
  unsigned version_ = 0;
};

LifecycleRegistry& Lifecycle();

// Registers from a static object in the subsystem's own file: `fill` sets
// the hooks the participant has.
struct LifecycleRegistrar {
  template <typename Fill>
  LifecycleRegistrar(const char* name, Fill fill) {
    LifecycleParticipant p;
    p.name = name;
    fill(p);
    Lifecycle().Register(std::move(p));
  }
};

}  // namespace vl
