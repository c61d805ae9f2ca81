// The commands on other programs' windows: SendMenuCommand, DropFile,
// SetWindowPos, GetWindowPos, BringAppToFront, SendAppToBack, DisableApp and
// EnableApp (services/WindowHost.h reaches the windows; SendKeys to a named
// program comes here too). A program is found as FindProgram finds it, and
// its main window by its process.
#include "services/cmd_windows.h"

#include <cstdlib>

#include "actions/CommandApi.h"
#include "actions/Vars.h"
#include "platform/WinPath.h"
#include "runtime/Clock.h"
#include "runtime/Global.h"
#include "runtime/Messages.h"
#include "runtime/RealTimeHold.h"
#include "services/Programs.h"
#include "services/WindowHost.h"

namespace vl {
namespace {

constexpr int64_t kWindowWaitMs = 5000;

// Starts a program a command names that is not running (SendKeys,
// SendMenuCommand, DropFile), untracked, and answers its process.
int StartForCommand(const AnsiString& reference) {
  auto host = std::make_unique<TApplicationHost>();
  RunOptions opt;
  opt.loadComplete = true;
  host->fileName = ProgramFileName(reference);
  const int pid = StartProgram(*host, reference, "", opt, false) ? host->processId : 0;
  CloseHost(std::move(host), false);  // runs on, untracked
  return pid;
}

}  // namespace

ForeignWindow WaitForMainWindow(int pid, int64_t limitMs, const std::function<bool()>& giveUp) {
  ForeignWindow window = Windows().MainWindow(pid);
  if (window) return window;
  RealTimeHold hold;
  const int64_t until = TheClock().NowMs() + limitMs;
  while (!window && TheClock().NowMs() < until && !giveUp()) {
    TheClock().Sleep(50);
    window = Windows().MainWindow(pid);
  }
  return window;
}

bool ForeignTarget(CommandContext& c, const AnsiString& reference, bool mayStart, ForeignWindow& window) {
  if (AnsiString why = Windows().Unavailable(); !why.empty()) {
    SetLastError(c.Record().name + ": " + why);
    return false;
  }
  FoundProgram f = FindProgram(reference);
  bool started = false;
  if (!f.found() && mayStart) {
    f.processId = StartForCommand(AnsiString(TrimView(reference)));
    started = f.processId > 0;
  }
  if (!f.found()) {
    SetLastError(Msg(332));
    return false;
  }
  // An embedded program's window is no top-level window any more: its host
  // knows it.
  window = f.host && f.host->mainWindow ? f.host->mainWindow : Windows().MainWindow(f.processId);
  // A program just started shows its window a little later.
  if (!window && started) window = WaitForMainWindow(f.processId, kWindowWaitMs, [&] { return c.ShouldStop(); });
  if (!window) {
    SetLastError(Msg(331));
    return false;
  }
  return true;
}

namespace {

int NumberOr(const AnsiString& text, int fallback) {
  int32_t v = 0;
  return StrToIntStrict(TrimView(text), v) ? v : fallback;
}

void DoSetWindowPos(CommandContext& c) {
  SetLastError("");
  ForeignWindow w = 0;
  if (!ForeignTarget(c, c.Arg(1), false, w)) return;
  QRect r;
  if (!Windows().Rect(w, r)) return;
  const int width = NumberOr(c.Arg(4), -1), height = NumberOr(c.Arg(5), -1);
  const QSize size(width == -1 ? r.width() : width, height == -1 ? r.height() : height);
  const QRect wa = Windows().WorkArea();
  int x = NumberOr(c.Arg(2), -1), y = NumberOr(c.Arg(3), -1);
  if (x == -1) x = wa.x() + (wa.width() - size.width()) / 2;
  if (y == -1) y = wa.y() + (wa.height() - size.height()) / 2;
  Windows().Place(w, QRect(QPoint(x, y), size));
}

void DoGetWindowPos(CommandContext& c) {
  SetLastError("");
  ForeignWindow w = 0;
  QRect r;
  if (!ForeignTarget(c, c.Arg(1), false, w) || !Windows().Rect(w, r)) return;
  SetVariable(c.Arg(2), std::to_string(r.x()));
  SetVariable(c.Arg(3), std::to_string(r.y()));
  SetVariable(c.Arg(4), std::to_string(r.width()));
  SetVariable(c.Arg(5), std::to_string(r.height()));
}

void DoBringAppToFront(CommandContext& c) {
  SetLastError("");
  ForeignWindow w = 0;
  if (ForeignTarget(c, c.Arg(1), false, w)) Windows().Raise(w);
}

void DoSendAppToBack(CommandContext& c) {
  SetLastError("");
  ForeignWindow w = 0;
  if (ForeignTarget(c, c.Arg(1), false, w)) Windows().Lower(w);
}

// X11 has no disabled state for a window of another program: the command
// says so instead of pretending.
void DoDisableEnable(CommandContext& c) {
  SetLastError("");
  ForeignWindow w = 0;
  if (ForeignTarget(c, c.Arg(1), false, w))
    SetLastError(c.Record().name + ": X11 cannot disable or enable another program's window.");
}

// X11 has no standard menu bar another program could be asked for: every
// program answers as one without a menu.
void DoSendMenuCommand(CommandContext& c) {
  SetLastError("");
  if (c.Arg(2).empty()) return;
  ForeignWindow w = 0;
  if (ForeignTarget(c, c.Arg(1), true, w)) SetLastError(Msg(334));
}

void DoDropFile(CommandContext& c) {
  SetLastError("");
  if (c.Arg(2).empty()) return;
  ForeignWindow w = 0;
  if (!ForeignTarget(c, c.Arg(1), true, w)) return;
  if (!Windows().AcceptsDrops(w)) {
    SetLastError(Msg(335));
    return;
  }
  std::vector<std::string> paths;
  size_t pos = 0;
  AnsiString name;
  while (NextField(c.Arg(2), pos, '|', false, name)) {
    const std::string p = HostFilePath(AnsiString(TrimView(name)));
    if (!p.empty()) paths.push_back(p);
  }
  if (paths.empty() || !Windows().Drop(w, paths)) SetLastError(Msg(335));
}

const CommandBinder kBind{{cmd::SetWindowPos, DoSetWindowPos},   {cmd::GetWindowPos, DoGetWindowPos},
                          {cmd::BringAppToFront, DoBringAppToFront}, {cmd::SendAppToBack, DoSendAppToBack},
                          {cmd::DisableApp, DoDisableEnable},     {cmd::EnableApp, DoDisableEnable},
                          {cmd::SendMenuCommand, DoSendMenuCommand}, {cmd::DropFile, DoDropFile}};

}  // namespace
}  // namespace vl
