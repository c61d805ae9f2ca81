// Run, DOSCommand, RunInRectangle, ExecuteAddOn, RunVellion, CloseApp and
// IsAppRunning: other programs started, embedded in a page object, waited
// for, tracked, found and ended (services/Programs.h says how a program
// text becomes a process here).
#include <QGuiApplication>

#include "actions/CommandApi.h"
#include "actions/Vars.h"
#include "objects/ObjCommands.h"
#include "objects/VellionObj.h"
#include "runtime/Clock.h"
#include "runtime/Global.h"
#include "runtime/Messages.h"
#include "runtime/Package.h"
#include "runtime/RealTimeHold.h"
#include "runtime/Trace.h"
#include "services/ProgramHost.h"
#include "services/ProgramPanel.h"
#include "services/Programs.h"
#include "services/cmd_windows.h"

namespace vl {
namespace {

constexpr int64_t kWaitPollMs = 150;

// Waits for the program with the page's input held, the page still
// painting; Esc, the close and a chained load end the wait (the program
// runs on).
void WaitForProgram(CommandContext& c, TApplicationHost& host) {
  RealTimeHold hold;
  auto& lock = ProgramWindowLink().inputLock;
  if (lock) lock(true);
  int code = 0;
  while (!host.Ended(code) && !c.ShouldStop()) TheClock().Sleep(kWaitPollMs, [&] { return c.ShouldStop(); });
  if (lock) lock(false);
}

// What follows a start: a waited program is waited for and closed; a
// tracked one is registered and its variables written; any other runs on
// untracked.
void CarryOn(CommandContext& c, std::unique_ptr<TApplicationHost> host, const RunOptions& opt, bool track) {
  if (opt.wait) {
    WaitForProgram(c, *host);
    CloseHost(std::move(host));
    return;
  }
  if (track) {
    TApplicationHost* h = RegisterHost(std::move(host));
    WriteStartVariables(*h);
    return;
  }
  CloseHost(std::move(host));  // runs on, untracked
}

void RunProgram(CommandContext& c, const AnsiString& program, const AnsiString& params, const AnsiString& options,
                const AnsiString& endAction, const AnsiString& resultVar) {
  SetLastError("");
  const RunOptions opt = RunOptions::Parse(options);
  const AnsiString fileName = ProgramFileName(AnsiString(TrimView(ReplaceAll(program, "\"", ""))));
  if (opt.runOnce) {
    for (auto& [n, h] : LaunchedPrograms())
      if (!h->fileName.empty() && SameTextAnsi(h->fileName, fileName)) return;  // shown, not started again
  }
  auto host = std::make_unique<TApplicationHost>();
  host->fileName = fileName;
  host->resultVariable = resultVar;
  host->endAction = endAction;
  if (!StartProgram(*host, program, params, opt, true)) {
    CloseHost(std::move(host), false);
    return;
  }
  CarryOn(c, std::move(host), opt, !resultVar.empty() || !endAction.empty());
}

void DoRun(CommandContext& c) { RunProgram(c, c.Arg(1), c.Arg(2), c.Arg(3), c.Arg(4), c.Arg(5)); }

void DoDOSCommand(CommandContext& c) { RunProgram(c, c.Arg(1), c.Arg(2), c.Arg(3), "", ""); }

// How long a program embedded in a page object has to show its window.
constexpr int64_t kEmbedWindowWaitMs = 5000;

// The program's window goes into a panel covering the object inside its
// border. On the offscreen platform (headless runs) the program runs
// tracked as on a screen and the trace says where its window would be.
void DoRunInRectangle(CommandContext& c) {
  SetLastError("");
  const AnsiString name(TrimView(c.Arg(1)));
  for (auto& [n, h] : LaunchedPrograms()) {
    if (h->panel && SameTextInvariant(h->rectangleName, name)) {
      SetLastError(ReplaceAll(Msg(333), "%s", h->rectangleName));
      return;
    }
  }
  TFoundObject found = CommandObject(c);
  if (!found) return;
  TVellionObj* obj = found.object;
  const QRect area = TProgramPanel::AreaOf(obj->size(), obj->LineWidth());
  if (area.width() <= 0 || area.height() <= 0) {
    SetLastError("RunInRectangle: the object \"" + obj->Name() + "\" has no room for a program's window inside its border.");
    return;
  }
  const QString platform = QGuiApplication::platformName();
  const bool headless = platform == QLatin1String("offscreen");
  if (!headless) {
    if (AnsiString why = Windows().Unavailable(); !why.empty()) {
      SetLastError("RunInRectangle: " + why);
      return;
    }
    if (platform != QLatin1String("xcb")) {
      SetLastError("RunInRectangle: a program's window can be embedded only while the player is shown on X11; it is "
                   "shown on " + QStringToAnsi(platform) + ".");
      return;
    }
  }
  const RunOptions opt = RunOptions::Parse(c.Arg(4));
  auto host = std::make_unique<TApplicationHost>();
  host->fileName = ProgramFileName(AnsiString(TrimView(ReplaceAll(c.Arg(2), "\"", ""))));
  host->rectangleName = obj->Name();
  host->endAction = c.Arg(5);
  host->resultVariable = c.Arg(6);
  auto* panel = new TProgramPanel(obj, DisplayColor(obj->FillColor), obj->LineWidth(), !headless);
  host->panel = panel;
  panel->show();
  if (!StartProgram(*host, c.Arg(2), c.Arg(3), opt, true)) {
    CloseHost(std::move(host), false);
    return;
  }
  if (!headless) {
    TApplicationHost& h = *host;
    int code = 0;
    h.mainWindow = WaitForMainWindow(h.processId, kEmbedWindowWaitMs,
                                     [&] { return c.ShouldStop() || (!h.attached && h.Ended(code)); });
    if (!h.mainWindow || !panel->Embed(h.mainWindow, opt.hideSizeBox)) {
      SetLastError(Msg(331));
      // Started only to be shown here: it does not stay behind unseen.
      h.killOnClose = !h.attached;
      h.mainWindow = 0;
      CloseHost(std::move(host), false);
      return;
    }
  }
  QPoint at = obj->geometry().topLeft();
  if (QWidget* surface = ObjectSurface(obj); surface && obj->parentWidget() && obj->parentWidget() != surface)
    at = obj->parentWidget()->mapTo(surface, at);
  at += area.topLeft();
  trace::Record({"embed", obj->Name(), std::to_string(at.x()), std::to_string(at.y()), std::to_string(area.width()),
                 std::to_string(area.height())});
  CarryOn(c, std::move(host), opt, true);
}

// The add-on gets the publication's name (in single quotes) before its
// parameters, and the action waits for it.
void DoExecuteAddOn(CommandContext& c) {
  AnsiString name = ProgramFileName(ThePackage().HostPath());
  if (size_t dot = name.rfind('.'); dot != AnsiString::npos) name.resize(dot);
  RunProgram(c, c.Arg(1), "'" + name + "' " + c.Arg(2), "Wait", "", "");
}

void DoRunVellion(CommandContext& c) {
  SetLastError("");
  auto& chain = ProgramWindowLink().chainLoad;
  if (!chain) {
    SetLastError("RunVellion needs the player's window; this run has none.");
    return;
  }
  chain(c.Arg(1), ContainsText(c.Arg(2), "CLEARVARS"), ContainsText(c.Arg(2), "CLOSEWINDOWS"));
}

void DoCloseApp(CommandContext& c) {
  SetLastError("");
  FoundProgram f = FindProgram(c.Arg(1));
  if (!f.found()) {
    SetLastError(Msg(332));
    return;
  }
  if (ContainsText(c.Arg(2), "RequestClose")) {
    // The polite request of this host: SIGTERM, without waiting.
    if (!Programs().Terminate(f.processId, -1)) SetLastError(Msg(332));
    return;
  }
  if (f.host) {
    std::unique_ptr<TApplicationHost> h = UnregisterHost(f.host);
    h->killOnClose = true;
    CloseHost(std::move(h));
    return;
  }
  if (!Programs().Terminate(f.processId, 1000)) SetLastError(Msg(332));
}

void DoIsAppRunning(CommandContext& c) { SetVariable(c.Arg(2), FindProgram(c.Arg(1)).found() ? "True" : "False"); }

const CommandBinder kBind{{cmd::Run, DoRun},
                          {cmd::DOSCommand, DoDOSCommand},
                          {cmd::RunInRectangle, DoRunInRectangle},
                          {cmd::ExecuteAddOn, DoExecuteAddOn},
                          {cmd::RunVellion, DoRunVellion},
                          {cmd::CloseApp, DoCloseApp},
                          {cmd::IsAppRunning, DoIsAppRunning}};

}  // namespace
}  // namespace vl
