/*
 * Turns a program text and its parameters into a start plan and a process, and keeps the hosts of
 * tracked programs in a numbered list. StartProgram calls Plan, which picks /bin/sh, xdg-open,
 * wine or the file itself. It then either attaches to a running process (RunOnce) or spawns one
 * through Programs(). RegisterHost numbers a host, stores it in LaunchedPrograms and starts its
 * watch. When Tick sees the end, the host leaves the list and goes to CloseHost, which writes the
 * result variables and posts the end action.
 */
#include "services/Programs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "actions/EventCodes.h"
#include "actions/Interpreter.h"
#include "actions/Vars.h"
#include "platform/WinPath.h"
#include "runtime/Global.h"
#include "runtime/MachineFiles.h"
#include "runtime/Lifecycle.h"
#include "runtime/NativePath.h"
#include "runtime/Package.h"
#include "runtime/RealTimeHold.h"
#include "runtime/Trace.h"
#include "services/CommandLine.h"
#include "services/ProgramHost.h"

namespace vl {
namespace {

// The watch polls every 500 ms. CloseHost gives a killed program 1000 ms between SIGTERM and
// SIGKILL.
constexpr int64_t kWatchMs = 500;
constexpr int kTerminateGraceMs = 1000;

// Only grows, so a number is never given twice, even after its host has left the list.
int gCounter = 0;

bool IsFolderPath(const std::string& p) { return MachineFiles().IsFolder(p); }

bool Exists(const std::string& p) {
  FileInfo info;
  return !p.empty() && MachineFiles().Stat(p, info) == 0;
}

// The dot must come after the last separator: "Setup.exe" gives ".EXE" upper-cased, while "a.b\c"
// gives an empty extension.
AnsiString Extension(std::string_view name) {
  const size_t slash = name.find_last_of("\\/");
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return AnsiUpper(name.substr(dot));
}

// The extension is searched with a trailing dot, so ".EX" does not match inside ".EXE." and an
// empty extension never matches.
bool InList(const char* list, const AnsiString& ext) {
  return !ext.empty() && std::string_view(list).find(ext + ".") != std::string_view::npos;
}

constexpr char kWindowsPrograms[] = ".EXE.COM.BAT.SCR.MSI.PIF.LNK.CPL.";
constexpr char kHelpAndLinks[] = ".URL.HLP.CHM.";
constexpr char kWebPages[] = ".HTML.HTM.";

// A Windows name with a folder to a host path: one without drive is on the
// publication's drive.
std::string HostPathOfNamed(const AnsiString& name) {
  if (name.empty()) return {};
  // A drive letter ("C:") or a UNC start ("\\") keeps the name as it is. A name without either
  // gets a leading backslash, so "Tools\a.exe" becomes "\Tools\a.exe".
  const bool drive = name.size() >= 2 && (name[1] == ':' || (name[0] == '\\' && name[1] == '\\'));
  if (drive || name[0] == '/' || name[0] == '\\') return HostFilePathUnconfined(name);
  return HostFilePathUnconfined("\\" + name);
}

// A program written without folder: the publication's folder, then the
// extraction folder, then the search path.
std::string FindBareProgram(const AnsiString& name) {
  // A folder with the program's name is skipped, so the search goes on to the next place.
  for (const AnsiString& folder : {ThePackage().HostFolder(), ThePackage().ExtractionFolder()}) {
    if (folder.empty()) continue;
    AnsiString f = folder;
    if (f.back() != '/' && f.back() != '\\') f += "/";
    const std::string p = HostFilePathUnconfined(f + name);
    if (!p.empty() && Exists(p) && !IsFolderPath(p)) return p;
  }
  return FindInSearchPath(NativePath(name));
}

// The errnos for a missing file share one error text, the permission errnos another, and out of
// memory a third; any other errno gets the C library's text.
std::string SystemMessage(int err) {
  switch (err) {
    case ENOENT: case ENOTDIR: return ErrorText(2);
    case EACCES: case EPERM: return ErrorText(5);
    case ENOMEM: return ErrorText(8);
    default: return std::strerror(err);
  }
}

// A non-empty error means there is nothing to start. exe and args form the spawn request, and
// fullPath and partParams go to the host and the trace record.
struct StartPlan {
  std::string exe;
  std::vector<std::string> args;
  AnsiString partParams;  // the parameters as the command line shows them
  AnsiString fullPath;
  bool isCommand = false;
  bool clearFileName = false;
  AnsiString error;
};

std::vector<std::string> NativeArgs(const AnsiString& params) {
  std::vector<std::string> out;
  for (const AnsiString& a : SplitCommandLine(params)) out.push_back(AnsiToUtf8(a));
  return out;
}

StartPlan OpenWithDesktop(const std::string& target, const AnsiString& shown) {
  StartPlan p;
  p.exe = FindInSearchPath("xdg-open");
  if (p.exe.empty()) {
    p.error = "No program is set to open documents on this host (xdg-open is not installed): " + shown;
    return p;
  }
  p.args = {target};
  p.fullPath = FromNativePath(p.exe);
  return p;
}

StartPlan Plan(const AnsiString& programText, const AnsiString& params) {
  StartPlan plan;
  const AnsiString trimmed(TrimView(programText));
  // Quotes are removed anywhere in the text, not only at its ends: "C:\My App\a.exe" in quotes
  // becomes C:\My App\a.exe.
  AnsiString P = ReplaceAll(trimmed, "\"", "");
  if (P.empty()) {
    plan.error = ErrorText(2);
    return plan;
  }
  if (IsInternalCommandWord(P)) {
    plan.exe = "/bin/sh";
    // The file names in the command are turned into host paths by HostFilePath. partParams shows
    // the command the way "/C" would give it to the interpreter.
    plan.args = {"-c", DosCommandToShell(P, params, [](const AnsiString& n) { return HostFilePath(n); })};
    plan.partParams = "/C" + P + " " + params;
    plan.fullPath = "/bin/sh";
    plan.isCommand = true;
    return plan;
  }
  const bool hasFolder = P.find_first_of("\\/") != AnsiString::npos;
  // A trailing separator means a folder, which must exist before xdg-open is asked to open it.
  if (P.back() == '\\' || P.back() == '/') {
    const std::string folder = HostPathOfNamed(P);
    if (folder.empty() || !IsFolderPath(folder)) {
      plan.error = ErrorText(3);
      return plan;
    }
    plan = OpenWithDesktop(folder, P);
    plan.partParams = QuoteIfNeeded(FromNativePath(folder)) + " " + params;
    plan.clearFileName = true;
    return plan;
  }
  const AnsiString ext = Extension(P);
  // Found before the wine check, because wine is given the found path when it exists.
  std::string found = hasFolder ? HostPathOfNamed(P) : FindBareProgram(P);
  if (InList(kWindowsPrograms, ext)) {
    const std::string wine = FindInSearchPath("wine");
    if (wine.empty()) {
      plan.error = "Windows programs run through wine, which is not installed: " + P;
      return plan;
    }
    // wine finds its own programs (notepad.exe) by the name alone.
    const std::string target = !found.empty() && Exists(found) ? found : AnsiToUtf8(P);
    plan.exe = wine;
    // A control panel file goes to wine after the word "control".
    if (ext == ".CPL") plan.args.push_back("control");
    plan.args.push_back(target);
    for (auto& a : NativeArgs(params)) plan.args.push_back(std::move(a));
    plan.fullPath = FromNativePath(target);
    plan.partParams = params;
    return plan;
  }
  if (found.empty() || !Exists(found)) {
    // With a folder named, the error is 3 when the part of the host path up to its last '/' is not
    // a folder, and 2 otherwise. For example, "C:\Tools\gone.exe" gives 2 when Tools exists.
    plan.error = ErrorText(hasFolder && !IsFolderPath(found.substr(0, found.rfind('/') + 1)) ? 3 : 2);
    return plan;
  }
  // Help files and links are never run directly, even when the x bit and a "#!" make them look
  // runnable.
  if (!InList(kHelpAndLinks, ext) && IsRunnableProgram(found)) {
    plan.exe = found;
    plan.args = NativeArgs(params);
    plan.fullPath = FromNativePath(found);
    plan.partParams = params;
    return plan;
  }
  // A document: the desktop's program for it.
  const std::string target = InList(kWebPages, ext) ? "file://" + found : found;
  plan = OpenWithDesktop(target, P);
  plan.partParams = QuoteIfNeeded(FromNativePath(target)) + " " + params;
  return plan;
}

}  // namespace

void WriteStartVariables(const TApplicationHost& h) {
  const AnsiString& v = h.resultVariable;
  // The variable itself holds the host's number. ExitCode stays empty while the program runs, and
  // ProcessHandle and ProcessID both hold the pid.
  if (v.empty()) return;
  const AnsiString pid = std::to_string(h.processId);
  SetVariable(v, std::to_string(h.number));
  SetVariable(v + ".ExitCode", "");
  SetVariable(v + ".WinHandle", std::to_string(h.mainWindow));
  SetVariable(v + ".ProcessHandle", pid);
  SetVariable(v + ".ProcessID", pid);
}

namespace {

QObject* EndActionTarget() {
  // Uses the main window's receiver when the link has one and it answers non-null. Otherwise one
  // TActionTarget is made once and kept for the rest of the run.
  if (auto& f = ProgramWindowLink().mainReceiver)
    if (QObject* o = f()) return o;
  static TActionTarget* fallback = new TActionTarget;
  return fallback;
}

const LifecycleRegistrar kLife("programs", [](LifecycleParticipant& p) {
  // The player closes: every host is closed detached (nothing written, no
  // end action); the programs run on unless the host was to end them.
  p.close = [](LifecycleContext&) {
    auto& list = LaunchedPrograms();
    while (!list.empty()) {
      // Each host is taken out of the list before it is closed, so the loop stops when the list is
      // empty. Because of detached, CloseHost only does its kill and unwatch steps.
      std::unique_ptr<TApplicationHost> h = std::move(list.begin()->second);
      list.erase(list.begin());
      h->detached = true;
      CloseHost(std::move(h), false);
    }
    // Runs after the loop, so children just passed to Unwatch that have already ended are reaped
    // too.
    Programs().ReapUnwatched();
  };
});

}  // namespace

TProgramWindowLink& ProgramWindowLink() {
  static TProgramWindowLink link;
  return link;
}

// ---- the host ------------------------------------------------------------------

TApplicationHost::~TApplicationHost() {
  delete panel.data();  // gives a window still in it back to the desktop
}

void TApplicationHost::Watch(std::function<void()> onEnded) {
  onEnded_ = std::move(onEnded);
  // The hold is made once and kept until StopWatch. While a program is watched, virtual time
  // follows real time.
  if (!hold_) hold_ = std::make_unique<RealTimeHold>();
  timer_.SetOnTimer([this] { Tick(); });
  timer_.SetInterval(kWatchMs);
}

void TApplicationHost::StopWatch() {
  timer_.Stop();
  hold_.reset();
}

bool TApplicationHost::Ended(int& exitCode) {
  // The first true answer reaps a child, so later calls return the stored code instead of asking
  // the host again.
  if (!endSeen_ && Programs().Ended(processId, exitCode_)) endSeen_ = true;
  exitCode = exitCode_;
  return endSeen_;
}

void TApplicationHost::Tick() {
  int code = 0;
  if (!Ended(code)) {
    // Sets the next check 500 ms later.
    timer_.SetInterval(kWatchMs);
    return;
  }
  StopWatch();
  // onEnded_ is moved into a local before the call, because the call may destroy this host and its
  // members with it.
  if (auto fn = std::move(onEnded_)) fn();  // may destroy this host
}

RunOptions RunOptions::Parse(std::string_view text) {
  RunOptions o;
  // Each option is a plain substring test, so the words may come in any order and be mixed with
  // other text.
  o.wait = ContainsText(text, "Wait");
  o.runOnce = ContainsText(text, "RunOnce");
  o.loadComplete = ContainsText(text, "LoadComplete");
  o.hidden = ContainsText(text, "Hidden");
  o.minimized = ContainsText(text, "Minimized");
  o.hideMenu = ContainsText(text, "HideMenu");
  o.hideSizeBox = ContainsText(text, "HideSizeBox");
  return o;
}

// ---- the list ------------------------------------------------------------------

std::map<int, std::unique_ptr<TApplicationHost>>& LaunchedPrograms() {
  static std::map<int, std::unique_ptr<TApplicationHost>> list;
  return list;
}

TApplicationHost* RegisterHost(std::unique_ptr<TApplicationHost> host) {
  TApplicationHost* h = host.get();
  // Numbers start at 1, so the first host is "1".
  h->number = ++gCounter;
  LaunchedPrograms()[h->number] = std::move(host);
  // Seen ended by its watch: out of the list, closed.
  h->Watch([h] { CloseHost(UnregisterHost(h)); });
  return h;
}

// A linear search by pointer. A host that is not in the list gives a null pointer, which CloseHost
// ignores.
std::unique_ptr<TApplicationHost> UnregisterHost(TApplicationHost* host) {
  auto& list = LaunchedPrograms();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->second.get() == host) {
      std::unique_ptr<TApplicationHost> h = std::move(it->second);
      list.erase(it);
      return h;
    }
  }
  return {};
}

void CloseHost(std::unique_ptr<TApplicationHost> host, bool runEndAction) {
  if (!host) return;
  host->StopWatch();
  int code = 0;
  // A host without a process (pid 0 or less) counts as ended.
  bool ended = host->processId <= 0 || host->Ended(code);
  if (!ended && host->killOnClose) {
    // Terminate waits out the grace and reaps a child, so asking Ended again can return its exit
    // code.
    Programs().Terminate(host->processId, kTerminateGraceMs);
    ended = host->Ended(code);
  }
  // An attached process is not our child, so it is never handed to Unwatch.
  if (!ended && !host->attached) Programs().Unwatch(host->processId);  // reaped once it ends
  // A detached host writes no variables and posts no end action.
  if (host->detached) return;
  // A program still running (a waited run stopped by Esc) has given no exit
  // code yet: its variables keep saying it runs.
  if (!host->resultVariable.empty() && ended) {
    const AnsiString& v = host->resultVariable;
    SetVariable(v + ".ExitCode", std::to_string(code));
    SetVariable(v + ".WinHandle", "");
    SetVariable(v + ".ProcessHandle", "");
    SetVariable(v + ".ProcessID", "");
    SetVariable(v, "");
  }
  if (runEndAction && !host->endAction.empty()) PostAction(EndActionTarget(), host->endAction, kEventSubroutine, 0);
}

// ---- starting ------------------------------------------------------------------

AnsiString ProgramFileName(std::string_view path) {
  // Cuts at the last "\" or "/": "C:\a\b.exe" gives "b.exe", and a name without a separator is
  // returned whole.
  const size_t cut = path.find_last_of("\\/");
  return AnsiString(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

bool StartProgram(TApplicationHost& host, const AnsiString& program, const AnsiString& params,
                  const RunOptions& options, bool report) {
  StartPlan plan = Plan(program, params);
  if (!plan.error.empty()) {
    if (report) SetLastError(plan.error);
    return false;
  }
  host.fullPath = plan.fullPath;
  host.isCommand = plan.isCommand;
  // A folder that was opened has no file name, so FindProgram never finds it by name.
  if (plan.clearFileName) host.fileName.clear();
  // A running process with the same file name is attached instead of starting a new one: for
  // example, fullPath "/usr/bin/gedit" matches a process named "gedit". Shell commands always
  // start a new process.
  if (options.runOnce && !plan.isCommand) {
    const AnsiString name = ProgramFileName(plan.fullPath);
    for (const ProcessEntry& e : Programs().Processes()) {
      if (e.Named(AnsiToUtf8(name))) {
        host.processId = e.pid;
        host.attached = true;
        return true;
      }
    }
  }
  SpawnRequest req;
  req.program = plan.exe;
  req.args = std::move(plan.args);
  int err = 0;
  const int pid = Programs().Spawn(req, err);
  // A failed spawn returns 0, and err holds the errno of the failure.
  if (pid <= 0) {
    if (report) SetLastError(SystemMessage(err));
    return false;
  }
  host.processId = pid;
  trace::Record({"program", QuoteIfNeeded(plan.isCommand ? AnsiString("/bin/sh") : plan.fullPath) + " " + plan.partParams});
  // No input-idle signal on this host: a program asked to be ready gets
  // the half second a ready one would have had.
  if (options.loadComplete) {
    // The hold lets the virtual clock follow the real half-second sleep.
    RealTimeHold hold;
    TheClock().Sleep(500);
  }
  return true;
}

FoundProgram FindProgram(std::string_view reference) {
  FoundProgram f;
  const AnsiString ref(TrimView(reference));
  if (ref.empty()) return f;
  // Programs that ended since their last watch leave the list first.
  std::vector<TApplicationHost*> ended;
  // The ended hosts are collected first, because closing one erases it from the map being walked.
  for (auto& [n, h] : LaunchedPrograms()) {
    int code = 0;
    if (h->Ended(code)) ended.push_back(h.get());
  }
  for (TApplicationHost* h : ended) CloseHost(UnregisterHost(h));
  // A reference made only of digits is never looked up among the running processes; it can still
  // match a number or a file name.
  bool digits = true;
  for (char c : ref) digits = digits && c >= '0' && c <= '9';
  for (auto& [n, h] : LaunchedPrograms()) {
    if (std::to_string(n) == ref) {
      f.host = h.get();
      f.processId = h->processId;
      return f;
    }
  }
  const AnsiString name = ProgramFileName(ref);
  for (auto& [n, h] : LaunchedPrograms()) {
    if (!h->fileName.empty() && SameTextAnsi(h->fileName, name)) {
      f.host = h.get();  // the last one in list order wins
      f.processId = h->processId;
    }
  }
  // A tracked host by number or name wins over the process search.
  if (f.found() || digits) return f;
  // A match found here sets only processId, with host left null; the first process in the list
  // that matches wins.
  for (const ProcessEntry& e : Programs().Processes()) {
    if (e.Named(AnsiToUtf8(name))) {
      f.processId = e.pid;
      return f;
    }
  }
  return f;
}

}  // namespace vl
