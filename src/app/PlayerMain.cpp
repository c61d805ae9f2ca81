#include "app/PlayerMain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "actions/FunctionFiles.h"
#include "actions/CommandTable.h"
#include "actions/DateTime.h"
#include "actions/FunctionFiles.h"
#include "actions/Interpreter.h"
#include "actions/MathExpr.h"
#include "actions/Vars.h"
#include "app/DiscStart.h"
#include "app/ExitStatus.h"
#include "app/HeadlessScript.h"
#include "app/ProgramModules.h"
#include "media/MediaHost.h"
#include "services/MachineHosts.h"
#include "services/SafeModeCommands.h"
#include "services/NetHost.h"
#include "objects/WebPane.h"
#include "objects/VellionObj.h"
#include "pages/RT_Main.h"
#include "platform/DesktopSession.h"
#include "platform/EarlyStart.h"
#include "platform/FontMap.h"
#include "platform/HeadlessFonts.h"
#include "platform/ScreenSaver.h"
#include "platform/PrivateTemp.h"
#include "platform/ScreenScale.h"
#include "runtime/Clock.h"
#include "runtime/CodePage.h"
#include "runtime/Host.h"
#include "runtime/Messages.h"
#include "runtime/Package.h"
#include "runtime/Printable.h"
#include "runtime/Trace.h"
#include "windows/DialogDriver.h"
#include "windows/DialogSettings.h"
#include "windows/QtDialogService.h"
#include "windows/UserDialog.h"

namespace vl {
namespace {

// Virtual runs start at a fixed instant (2001-01-01 00:00 UTC), as --eval.
constexpr int64_t kVirtualWallStart = 978307200000LL;

// A headless run draws at the publication's own size, the same on every
// machine; --zoom scales only the picture it leaves (whole factors keep the
// pixels sharp).
QImage ZoomedShot(const QImage& shot, double zoom) {
  if (zoom <= 0 || std::abs(zoom - 1) < 1e-9 || shot.isNull()) return shot;
  const bool whole = std::abs(zoom - std::round(zoom)) < 1e-9;
  const int w = std::max(1, int(std::lround(shot.width() * zoom)));
  const int h = std::max(1, int(std::lround(shot.height() * zoom)));
  return shot.scaled(w, h, Qt::IgnoreAspectRatio, whole ? Qt::FastTransformation : Qt::SmoothTransformation);
}

struct THeadlessRun {
  const PlayOptions* options = nullptr;
  TWorkForm* form = nullptr;
  bool ended = false;
  int status = kExitOk;

  // What a headless run leaves: the variables, the screenshot, the last
  // trace record.
  void WriteResults() {
    if (!options->dumpVarsPath.empty()) {
      std::ofstream f(options->dumpVarsPath, std::ios::binary | std::ios::trunc);
      GlobalVarsAsTextLines([&f](const AnsiString& line) {
        const std::string text = AnsiToUtf8(line);
        f.write(text.data(), static_cast<std::streamsize>(text.size()));
      });
      if (!f) std::fprintf(stderr, "vellion: cannot write %s\n", options->dumpVarsPath.c_str());
    }
    if (!options->screenshotPath.empty() && form &&
        !ZoomedShot(form->Screenshot(), options->zoom).save(QString::fromUtf8(options->screenshotPath.c_str()), "PNG"))
      std::fprintf(stderr, "vellion: cannot write %s\n", options->screenshotPath.c_str());
  }

  // A timeout or a failed step may come while an action or a dialog holds
  // the event loop, which cannot be unwound from here: the run writes what it
  // has, removes its extracted files and ends the process.
  [[noreturn]] void Abort(int code) {
    WriteResults();
    trace::Record({"exit", std::to_string(code)});
    trace::Close();
    ThePackage().ClosePackage(true);
    RemoveHeadlessFontPin();
    std::fflush(stdout);
    std::fflush(stderr);
    RemoveRunFolder();
    ::_exit(code);
  }
};

// The message of a publication that could not start: on stderr, and in the
// message box where someone can see it (the trace records it headless).
// `shown`: the user has seen the message already (stderr still gets it).
int ReportStartError(const PlayOptions& o, const AnsiString& msg, bool shown = false) {
  if (msg.empty()) return kExitOk;  // the start password was refused: silently
  // The message table's "\r\r" between its two sentences would make a
  // terminal write the second over the first.
  std::fprintf(stderr, "vellion: %s: %s", o.packagePath.c_str(),
               PrintableText(MessageLines(AnsiToUtf8(BarsToLineBreaks(msg)))).c_str());
  if (shown) return kExitStartFailed;
  const QString platform = QGuiApplication::platformName();
  if (o.headless || platform == "offscreen" || platform == "minimal") {
    trace::Record({"dialog", "error", TheDialogSettings().appTitle, msg, "OK", "OK"});
  } else {
    ShowStartupError(TheDialogSettings().appTitle.empty() ? AnsiString("vellion") : TheDialogSettings().appTitle,
                     msg);
  }
  return kExitStartFailed;
}

bool ReadText(const std::string& path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  ss << f.rdbuf();
  out = ss.str();
  return !f.bad();
}

// Whether `path` can be read as a file; else the system's reason.
bool FileReadable(const std::string& path, std::string& why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat st {};
  const bool dir = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  ::close(fd);
  if (dir) why = std::strerror(EISDIR);
  return !dir;
}

// Names the dialog a timeout found open, on stderr and in the trace, so a run
// stuck on an unanswered question says which one.
void ReportTimeout(double seconds) {
  DialogInfo d;
  if (DialogDriver::IsOpen()) d = DialogDriver::Current();
  char head[160];
  std::snprintf(head, sizeof head, "vellion: the timeout of %g virtual seconds expired", seconds);
  if (DialogDriver::IsOpen()) {
    // "|" breaks the lines of a dialog's text.
    std::string text = MessageLines(AnsiToUtf8(BarsToLineBreaks(d.text)));
    std::string indented;
    for (size_t pos = 0; pos < text.size();) {
      const size_t end = text.find('\n', pos);
      indented += "  " + text.substr(pos, end - pos + 1);
      pos = end + 1;
    }
    std::fprintf(stderr, "%s while a dialog was open:\n  %s \"%s\"\n%s", head, AnsiToUtf8(d.kind).c_str(),
                 PrintableText(AnsiToUtf8(d.title)).c_str(), PrintableText(indented).c_str());
  } else {
    std::fprintf(stderr, "%s\n", head);
  }
  trace::Record({"timeout", d.kind, d.title, d.text});
}

// A headless run's timeout bounds real time too. The timer above counts
// the clock's time, which stands still while the main thread is held (a
// read that never returns, a decoder that hangs); this thread, outside the
// clock on purpose, ends such a
// run once the timeout has passed in real time, with the timeout's record
// and status. It gives the clock's own timer a head start (kGraceSeconds),
// so that a run that merely starts slowly on a busy machine still ends by
// that timer, naming the dialog it found. The variables are not written
// then: the thread that holds them is busy.
class TRealTimeBound {
 public:
  static constexpr double kGraceSeconds = 10;
  explicit TRealTimeBound(double seconds) : thread_([this, seconds] { Watch(seconds); }) {}
  ~TRealTimeBound() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  void Watch(double seconds) {
    std::unique_lock<std::mutex> hold(lock_);
    if (wake_.wait_for(hold, std::chrono::duration<double>(seconds + kGraceSeconds), [this] { return done_; }))
      return;
    std::fprintf(stderr,
                 "vellion: the timeout of %g seconds expired in real time while the publication held the player\n",
                 seconds);
    trace::Record({"timeout", "", "", ""});
    trace::Record({"exit", std::to_string(kExitTimeout)});
    trace::Close();
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(kExitTimeout);
  }

  std::mutex lock_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace

int PlayPublication(const PlayOptions& given, int argc, char** argv) {
  PlayOptions options = given;
  const PlayOptions& o = options;
  std::vector<TScriptStep> steps;
  if (!o.scriptPath.empty()) {
    std::string text, error;
    if (!ReadText(o.scriptPath, text)) {
      std::fprintf(stderr, "vellion: cannot read %s\n", o.scriptPath.c_str());
      return kExitUsage;
    }
    if (!ParseScript(text, steps, error)) {
      std::fprintf(stderr, "vellion: %s: %s\n", o.scriptPath.c_str(), error.c_str());
      return kExitScriptFailed;
    }
  }
  if (o.headless) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The same fonts on every machine, before anything reads fonts.
    std::string why;
    if (!PinHeadlessFonts(why))
      std::fprintf(stderr, "vellion: %s: text is drawn with this machine's fonts, so pictures may differ elsewhere\n",
                   why.c_str());
  }
  // X whenever there is an X display (the publication's positions hold
  // there), unless the user chose. A start that re-executes the player (the
  // safe mode's confinement) keeps the choice in the environment.
  if (!o.headless) ChooseDisplayPlatform(o.platform);
  // Without any display Qt would abort; say what to do instead.
  if (!o.headless && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    // A file that cannot be read is the first thing to fix: say so before
    // asking for a display it would not need.
    std::string why;
    if (!FileReadable(o.packagePath, why)) {
      std::fprintf(stderr, "vellion: %s: %s\n", o.packagePath.c_str(), why.c_str());
      return kExitStartFailed;
    }
    std::fprintf(stderr, "vellion: no display to show the publication on (use --headless to play it without one)\n");
    return kExitStartFailed;
  }
  // A disc image plays the publication on it, the image shown as its disc.
  if (!PrepareDiscImage(options.packagePath, !o.headless)) return kExitStartFailed;
  // The run's package is read once, here: the scale, the web engine's
  // question, the code page's choice and the main window all read this one.
  // A file that holds none is reported by the main window, in its words.
  TPackage& package = ThePackage();
  ReadPackageOfFile(package, o.packagePath);
  // The scale Qt draws at is fixed when the application is made (and a
  // Wayland compositor may have to be asked for its screen first).
  // A screen saver's preview draws into another program's window, in its
  // pixels: never scaled.
  if (!o.headless && ScreenSaverStartOf(o.programPath, o.packagePath, o.args).mode != TScreenSaverMode::Preview)
    ApplyStartScale(package, {o.zoom, o.zoomFit, o.displaySwitch});
  // The font configuration loads while Qt starts.
  StartFontWarmUp();
  // The web engine is loaded only for a publication with web objects, before
  // the application, which it must know of. One that needs it only later (a
  // chained publication) loads it when its first pane is asked for.
  if (PackageNeedsWebEngine(package)) LoadWebEngineModule();
  RunEarlyStart({o.headless, false, o.safe});
  int qargc = 1;
  QApplication app(qargc, argv);
  if (!o.headless) NoteDisplayLimits();
  FontWarmUpScope fontWarmUp;
  SetWebEngineLoader([headless = o.headless, safe = o.safe] {
    if (LoadWebEngineModule()) RunEarlyStart({headless, true, safe});
  });
  SetSoundModuleLoader([] { LoadSoundModule(); });
  SetNetModuleLoader([] { LoadNetModule(); });
  SetScriptEngineLoader([] { LoadScriptModule(); });
  if (o.headless) {
    InstallClock(MakeVirtualClock(kVirtualWallStart));
    // The same script gives the same trace on every machine.
    FormatSettings() = EnglishFormatSettings();
    SetDecimalSymbol('.');
    SeedRandom(1);
  }
  if (!o.tracePath.empty() && !trace::Open(o.tracePath)) {
    std::fprintf(stderr, "vellion: cannot write the trace %s\n", o.tracePath.c_str());
    return kExitUsage;
  }
  // The publication's code page decides how every name and text of the run
  // reads, the package's own path and the command line's among them: it is
  // chosen before anything is converted.
  SetCodePageOption(o.codePage);
  const CodePageChoice codePage = ChooseCodePageOfRun(package, o.codePage);
  ApplyCodePage(codePage);
  if (codePage.codePage != 1252)
    trace::Record({"codepage", std::to_string(codePage.codePage), CodePageSourceName(codePage.source)});
  // A screen saver's password change has nothing to do here (no system
  // password to change), and its preview draws a picture and no more.
  const TScreenSaverStart saver = ScreenSaverStartOf(o.programPath, o.packagePath, o.args);
  SetScreenSaverMode(saver.mode);
  if (saver.mode == TScreenSaverMode::Password ||
      (saver.mode == TScreenSaverMode::Preview && (saver.window != 0 || o.args.size() > 1))) {
    int status = kExitOk;
    if (saver.mode == TScreenSaverMode::Preview) {
      std::string why;
      status = RunScreenSaverPreview(o.packagePath, saver.window, why);
      if (status != kExitOk) std::fprintf(stderr, "vellion: %s\n", why.c_str());
    }
    trace::Record({"exit", std::to_string(status)});
    trace::Close();
    return status;
  }
  InstallQtDialogService();
  // A publication's programs, downloads and windows are the machine's, in
  // headless runs too; the null machine is back when the run ends. Safe
  // mode is the confined machine around the desktop one, chosen once,
  // before the publication loads.
  DesktopMachine desktop;
  MachineScope machine(desktop);
  std::optional<ConfinedMachine> confined;
  std::optional<MachineScope> confinedScope;
  if (o.safe) confinedScope.emplace(confined.emplace());
  CommandTable().BuildBuiltinTable();
  ClearAllVariables();

  SetKeyboardAccess(o.keyboard || KeyboardAccessFromEnvironment());
  TStartOptions so;
  so.packagePath = Utf8ToAnsi(o.packagePath);
  // Named in the run's code page, as the main window names it.
  if (package.IsOpen()) package.SetHostPath(so.packagePath);
  for (const auto& a : o.args) so.args.push_back(Utf8ToAnsi(a));
  so.headless = o.headless;
  so.displaySwitch = o.displaySwitch;
  so.channel = !o.headless || o.channel;
  auto form = std::make_unique<TWorkForm>(so);

  THeadlessRun run;
  run.options = &o;
  run.form = form.get();

  // The `answer` steps that open the script also answer the dialogs that
  // open before the first paint (a plug-in that failed to load, say): those
  // they answered are done; the others stay steps of the script.
  size_t earlyAnswers = 0;
  if (o.headless) {
    for (const TScriptStep& step : steps) {
      if (step.words.empty() || !SameTextAnsi(step.words[0], "answer") || step.words.size() < 2) break;
      if (step.words.size() >= 3)
        DialogDriver::QueueAnswer(Utf8ToAnsi(step.words[1]), Utf8ToAnsi(step.words[2]));
      else
        DialogDriver::QueueAnswer(Utf8ToAnsi(step.words[1]));
      ++earlyAnswers;
    }
  }
  // The timeout counts from before the start: a dialog that opens before
  // the first paint and that no step answers must not hold the run for ever.
  Clock::TimerId timeout = 0;
  std::unique_ptr<TRealTimeBound> realTimeBound;
  if (o.headless && o.timeoutSeconds >= 0) {
    realTimeBound = std::make_unique<TRealTimeBound>(o.timeoutSeconds);
    const int64_t ms = static_cast<int64_t>(o.timeoutSeconds * 1000.0);
    timeout = TheClock().StartTimer(ms, [&run, seconds = o.timeoutSeconds] {
      ReportTimeout(seconds);
      run.Abort(kExitTimeout);
    });
    // A script holds the thread the clock runs on: it is given what is left
    // of the timeout in real time, and the run ends when it uses it up.
    const int64_t deadline = TheClock().NowMs() + ms;
    RunLimitsForScripts().remainingMs = [deadline] { return std::max<int64_t>(0, deadline - TheClock().NowMs()); };
    RunLimitsForScripts().expired = [&run, seconds = o.timeoutSeconds] {
      ReportTimeout(seconds);
      run.Abort(kExitTimeout);
    };
  }
  const bool created = form->FormCreate();
  if (earlyAnswers) {
    const size_t used = earlyAnswers - std::min(earlyAnswers, DialogDriver::PendingAnswers());
    DialogDriver::ClearPendingAnswers();
    steps.erase(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(used));
  }
  if (!created) {
    if (timeout) TheClock().CancelTimer(timeout);
    const int status = ReportStartError(o, form->StartError(), form->StartErrorShown());
    form->FormDestroy();
    RemoveRunFolder();
    trace::Record({"exit", std::to_string(status)});
    trace::Close();
    return status;
  }

  std::unique_ptr<THeadlessScript> script;
  bool scriptStarted = false;
  if (o.headless) {
    form->onClosed = [&] { run.ended = true; };
    script = std::make_unique<THeadlessScript>(*form, std::move(steps));
    script->onFailure = [&](const std::string& message) {
      std::fprintf(stderr, "vellion: %s: %s\n", o.scriptPath.c_str(), PrintableText(message).c_str());
      run.Abort(kExitScriptFailed);
    };
    // A chained publication starts again: the script goes on where it is.
    form->onStarted = [&] {
      if (!scriptStarted) script->Start();
      scriptStarted = true;
    };
    form->onChainFailed = [&] {
      run.status = ReportStartError(o, form->StartError());
      run.ended = true;
    };
    form->FormShow();
    TheClock().RunUntil([&] { return run.ended; }, -1);
  } else {
    form->onClosed = [&] {
      run.ended = true;
      QCoreApplication::exit(0);
    };
    form->onChainFailed = [&] {
      run.status = ReportStartError(o, form->StartError());
      run.ended = true;
      QCoreApplication::exit(0);
    };
    form->FormShow();
    if (!run.ended) app.exec();
  }
  script.reset();
  realTimeBound.reset();
  // After the shut-down and exit actions, before the variables are cleared.
  run.WriteResults();
  form->FormDestroy();
  form.reset();
  trace::Record({"exit", std::to_string(run.status)});
  trace::Close();
  InstallClock(nullptr);
  // Whatever the publication left in this run's folder goes with it.
  RemoveRunFolder();
  return run.status;
}

}  // namespace vl
