// The debugger library of a test run. Every text handed to it is a copy the
// player frees after the call; its answers are taken as they come (anything
// but 1 and 3 goes on), and a library without an entry simply is not told
// that notice.
#include "plugins/Debugger.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "actions/Interpreter.h"
#include "platform/WinPath.h"
#include "plugins/ForeignLibrary.h"
#include "plugins/PlugIns.h"
#include "runtime/Host.h"
#include "runtime/Lifecycle.h"
#include "runtime/Machine.h"
#include "runtime/Messages.h"
#include "runtime/Package.h"
#include "windows/DialogSettings.h"
#include "windows/UserDialog.h"

namespace vl {
namespace {

// A malloc'ed copy for the length of one call.
struct TCallText {
  explicit TCallText(std::string_view s) : p(PlugInText(s)) {}
  ~TCallText() { std::free(p); }
  TCallText(const TCallText&) = delete;
  TCallText& operator=(const TCallText&) = delete;
  char* p;
};

class TDebuggerLibrary : public DebuggerLink {
 public:
  void* handle = nullptr;
  bool running = false;
  VlDebugStartFn start = nullptr;
  VlDebugActionStartFn actionStart = nullptr;
  VlDebugAddActionFn addAction = nullptr;
  VlDebugActionCompleteFn actionComplete = nullptr;
  VlDebugSetVarFn setVar = nullptr;
  VlDebugMessageFn message = nullptr;
  VlDebugErrorReportFn errorReport = nullptr;
  VlDebugStopFn stop = nullptr;

  void Line(int depth, const AnsiString& text, int kind) override {
    if (!addAction) return;
    TCallText t(text);
    addAction(depth, t.p, kind);
  }
  void ActionStarts(const TActionEval& ev) override {
    if (!actionStart) return;
    TCallText source(ev.SourceName());
    actionStart(ev.depthId, source.p, ev.originType, ev.EventCode());
  }
  void LineComplete(TActionEval& ev) override {
    if (actionComplete) actionComplete(&ev);
  }
  int ErrorReport(const AnsiString& actionText, const AnsiString& msg, const AnsiString& source, bool breakPoint,
                  int lineNumber, int eventCode) override {
    if (!errorReport) return 0;
    TCallText a(actionText), m(msg), s(source);
    // The report blocks like a dialog: what keeps time pauses meanwhile.
    Lifecycle().ModalState(false);
    const int32_t answer = errorReport(a.p, m.p, s.p, breakPoint ? 1 : 0, lineNumber, eventCode);
    Lifecycle().ModalState(true);
    return answer;
  }
  void Variable(int kind, const AnsiString& name, const AnsiString& value, bool local, char typeLetter) override {
    if (!setVar) return;
    TCallText n(name), v(value);
    const char letter[2] = {typeLetter, '\0'};
    TCallText l(letter);
    setVar(kind, n.p, v.p, local ? 1 : 0, l.p);
  }
  void Message(int code, int param) override {
    if (message) message(code, param);
  }

  template <typename F>
  void Find(F& fn, const char* name) {
    fn = reinterpret_cast<F>(LibraryEntry(handle, name));
  }

  void Unload() {
    if (running) StopDebugger();
    if (handle) ::dlclose(handle);
    *this = TDebuggerLibrary();
  }
};

TDebuggerLibrary& Library() {
  static TDebuggerLibrary session;
  return session;
}

// The library's path: "VLDebug.so" in `folder` through the path layer (an
// empty folder is the current one). Empty when safe mode refuses it.
std::string LibraryPath(const AnsiString& folder) {
  AnsiString name = folder;
  if (!name.empty() && name.back() != '\\' && name.back() != '/') name += "\\";
  name += "VLDebug.so";
  std::string path = HostFilePath(name);
  // A name without a folder would send dlopen to the system's libraries.
  if (!path.empty() && path.find('/') == std::string::npos) path = "./" + path;
  return path;
}

// Orders (runtime/Lifecycle.h): after the dialogs' texts and the
// variables' settings, before the plug-ins load; the close ends the
// session, the destroy lets the library go.
const LifecycleRegistrar kLife("debugger", [](LifecycleParticipant& p) {
  p.load = [](LifecycleContext& ctx) {
    if (ctx.chained || !ctx.package || !ctx.package->Header().TestRun() || DebuggerRunning()) return;
    const PackageHeader& h = ctx.package->Header();
    // Safe mode runs no foreign code: its test runs cannot start.
    if (TheMachine().Lets(MachineLeave::ForeignCode) && StartDebugger(h.DebugLibraryFolder, h.RunMode)) return;
    const AnsiString text = Msg(322);
    ShowStartupError(TheDialogSettings().appTitle, text);
    ctx.startFailure = text;
  };
  p.close = [](LifecycleContext& ctx) {
    if (!ctx.chained) StopDebugger();
  };
  p.destroy = [](LifecycleContext& ctx) {
    if (!ctx.chained) UnloadDebugger();
  };
});

}  // namespace

bool StartDebugger(const AnsiString& folder, int runMode) {
  TDebuggerLibrary& d = Library();
  if (d.running || !OnInterfaceThread()) return false;
  d.Unload();
  const std::string path = LibraryPath(folder);
  if (path.empty()) return false;
  // The library loads and starts in its own folder.
  const size_t slash = path.rfind('/');
  CurrentFolderGuard guard(path.substr(0, slash ? slash : 1));
  d.handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!d.handle) return false;
  d.Find(d.start, "Debug_Start");
  d.Find(d.actionStart, "Debug_ActionStart");
  d.Find(d.addAction, "Debug_AddAction");
  d.Find(d.actionComplete, "Debug_ActionComplete");
  d.Find(d.setVar, "Debug_SetVar");
  d.Find(d.message, "Debug_Message");
  d.Find(d.errorReport, "Debug_ErrorReport");
  d.Find(d.stop, "Debug_Stop");
  const PlugInCallbackTable& cb = PlugInCallbacks();
  const uintptr_t window = PlugInMainWindow();
  if (!d.start ||
      !d.start(window, window, runMode, cb.keywordList, cb.interfaceAccess, cb.runActionText, cb.setVariable,
               cb.getVariable)) {
    d.Unload();
    return false;
  }
  d.running = true;
  SetDebuggerLink(&d);
  return true;
}

void StopDebugger() {
  TDebuggerLibrary& d = Library();
  if (!d.running) return;
  d.running = false;
  if (&Debugger() == &d) SetDebuggerLink(nullptr);
  if (d.stop) d.stop();
}

void UnloadDebugger() { Library().Unload(); }

bool DebuggerRunning() { return Library().running; }

}  // namespace vl
