// Run, DOSCommand, ExecuteAddOn, RunVellion, CloseApp and IsAppRunning:
// other programs started, waited for, tracked, found and ended
// (services/Programs.h says how a program text becomes a process here).
#include "actions/CommandApi.h"
#include "actions/Vars.h"
#include "runtime/Clock.h"
#include "runtime/Global.h"
#include "runtime/Messages.h"
#include "runtime/Package.h"
#include "runtime/RealTimeHold.h"
#include "services/ProgramHost.h"
#include "services/Programs.h"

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
  if (opt.wait) {
    WaitForProgram(c, *host);
    CloseHost(std::move(host));
    return;
  }
  if (!resultVar.empty() || !endAction.empty()) {
    TApplicationHost* h = RegisterHost(std::move(host));
    WriteStartVariables(*h);
    return;
  }
  CloseHost(std::move(host));  // runs on, untracked
}

void DoRun(CommandContext& c) { RunProgram(c, c.Arg(1), c.Arg(2), c.Arg(3), c.Arg(4), c.Arg(5)); }

void DoDOSCommand(CommandContext& c) { RunProgram(c, c.Arg(1), c.Arg(2), c.Arg(3), "", ""); }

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
                          {cmd::ExecuteAddOn, DoExecuteAddOn},
                          {cmd::RunVellion, DoRunVellion},
                          {cmd::CloseApp, DoCloseApp},
                          {cmd::IsAppRunning, DoIsAppRunning}};

}  // namespace
}  // namespace vl
