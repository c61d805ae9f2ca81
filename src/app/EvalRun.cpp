#include "app/EvalRun.h"

#include <QCoreApplication>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "actions/CommandTable.h"
#include "actions/DateTime.h"
#include "actions/Interpreter.h"
#include "actions/MathExpr.h"
#include "actions/Vars.h"
#include "app/ExitStatus.h"
#include "runtime/Clock.h"
#include "runtime/CodePage.h"
#include "runtime/Global.h"
#include "runtime/Host.h"
#include "runtime/Package.h"
#include "runtime/Printable.h"
#include "runtime/Session.h"
#include "runtime/Trace.h"

namespace vl {
namespace {

// Virtual runs start at a fixed instant (2001-01-01 00:00 UTC) so that time
// variables repeat from run to run.
constexpr int64_t kVirtualWallStart = 978307200000LL;
// Posted requests left at the end of the start-up action are delivered; a
// chain of requests that posts itself forever is cut off after this many.
constexpr int kMaxDrainRounds = 100000;

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  ss << f.rdbuf();
  out = ss.str();
  return !f.bad();
}

std::unique_ptr<QCoreApplication> EnsureApplication() {
  if (QCoreApplication::instance()) return nullptr;
  static int argc = 1;
  static char name[] = "vellion";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QCoreApplication>(argc, argv);
}

}  // namespace

AnsiString EvalActionText(const AnsiString& text, const EvalOptions& options) {
  auto app = EnsureApplication();
  // The run has a session of its own: its variables, clock, interpreter and
  // store settings start fresh and go with it. What the caller set up for the
  // publication (its package, its values, its subroutines, the interpreter's
  // host) is lent to the run and handed back at its end.
  Session& caller = TheSession();
  const AnsiString subroutines = SubroutineText();
  InterpreterHost& host = Interp();
  AnsiString vars;
  {
    SessionScope session;
    Session& own = TheSession();
    caller.MovePartTo<TPackage>(own);
    caller.MovePartTo<ProcessValues>(own);
    SubroutineText() = subroutines;
    SetInterpreterHost(&host);
    InstallClock(options.realClock ? MakeRealClock() : MakeVirtualClock(kVirtualWallStart));
    AutoAnswerDialogs dialogs;
    SetDialogService(&dialogs);
    if (!options.tracePath.empty()) trace::Open(options.tracePath);
    SeedRandom(1);
    // The same text gives the same variables on every machine.
    FormatSettings() = EnglishFormatSettings();
    SetDecimalSymbol('.');
    CommandTable().BuildBuiltinTable();

    RunAction(text, 0, kEventStartup, kOriginPublication, "");
    // Requests the start-up action left queued run now (one may queue others).
    for (int i = 0; i < kMaxDrainRounds && PendingActionRequests() > 0; ++i) QCoreApplication::sendPostedEvents();
    vars = GlobalVarsAsText();

    trace::Close();
    SetDialogService(nullptr);
    own.MovePartTo<TPackage>(caller);
    own.MovePartTo<ProcessValues>(caller);
  }
  return vars;
}

int RunEvalFile(const std::string& path, const std::string& tracePath, char* argv0, int codePage) {
  std::string text;
  if (!ReadFile(path, text)) {
    std::fprintf(stderr, "vellion: cannot read %s\n", path.c_str());
    return kExitNoInput;
  }
  if (!tracePath.empty()) {
    if (!trace::Open(tracePath)) {
      std::fprintf(stderr, "vellion: cannot write the trace %s\n", tracePath.c_str());
      return kExitNoInput;
    }
    trace::Close();
  }
  int qargc = 1;
  char* qargv[] = {argv0, nullptr};
  QCoreApplication app(qargc, qargv);
  // A test text says its code page on the command line; it is not guessed.
  if (codePage > 0) ApplyCodePage(ChooseCodePage({}, codePage));
  EvalOptions opt;
  opt.tracePath = tracePath;
  // The values are the action's: their control characters are escaped,
  // the lines' own breaks kept.
  const std::string vars = AnsiToUtf8(EvalActionText(text, opt));
  std::string out;
  for (size_t pos = 0; pos < vars.size();) {
    size_t end = vars.find("\r\n", pos);
    if (end == std::string::npos) end = vars.size();
    out += PrintableText(std::string_view(vars).substr(pos, end - pos));
    if (end < vars.size()) out += "\r\n";
    pos = end + 2;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  return kExitOk;
}

}  // namespace vl
