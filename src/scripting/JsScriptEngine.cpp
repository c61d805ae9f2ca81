#include "scripting/JsScriptEngine.h"

#include <QJSEngine>
#include <QJSValue>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "actions/AutomationCalls.h"
#include "actions/Interpreter.h"
#include "actions/Vars.h"
#include "runtime/Host.h"
#include "runtime/MemoryBudget.h"
#include "runtime/Global.h"

namespace vl {

// The script's "Publication" object: runs actions, reads and writes
// variables, all on the interface thread that runs the script.
class TPublicationObject : public QObject {
  Q_OBJECT
 public:
  TPublicationObject(AnsiString language, AnsiString objectName, QJSEngine* engine)
      : language_(std::move(language)), objectName_(std::move(objectName)), engine_(engine),
        generation_(Generation()) {}
  // Set when a call into the player found the run stopping: the script was
  // interrupted for it.
  bool stopped = false;
  // Runs at once, as a line of the calling function would: the same event
  // and origin as an action-language function, on behalf of the function.
  Q_INVOKABLE void vlExecAction(const QString& action) {
    const AnsiString text = QStringToAnsi(action);
    if (!text.empty()) RunAction(text, 0, kEventCall, kOriginPublication, objectName_);
    CheckStop();
  }
  Q_INVOKABLE QString vlGetVar(const QString& name) {
    AnsiString value, error;
    AutomationGetVar(QStringToAnsi(name), value, error);
    return AnsiToQString(value);
  }
  Q_INVOKABLE void vlSetVar(const QString& name, const QString& value) {
    AnsiString error;
    AutomationSetVar(QStringToAnsi(name), QStringToAnsi(value), error);
    CheckStop();
  }

 private:
  // An action the script ran may have ended the run or asked for the stop:
  // the script ends as the action language does, at its next step.
  void CheckStop() {
    const auto& ask = RunLimitsForScripts().stopRequested;
    if (!stopped &&
        ((ask && ask()) || Terminating() || Generation() != generation_ || Interp().ApplicationEnding())) {
      stopped = true;
      engine_->setInterrupted(true);
    }
  }

  AnsiString language_;
  AnsiString objectName_;
  QJSEngine* engine_;
  int generation_;
};

namespace {

// The process's resident memory, in bytes (0 when it cannot be read).
int64_t ResidentBytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long long pages = 0, resident = 0;
  const int got = std::fscanf(f, "%lld %lld", &pages, &resident);
  std::fclose(f);
  return got == 2 ? resident * static_cast<int64_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

// Watches a running script in real time: the script holds the interface
// thread, so no clock of the player could run meanwhile. It interrupts the
// engine when the script runs longer than `ms`, or when what the process
// holds grew past what the run's memory budget has left (the engine's heap
// is the script's: nothing else of the player runs meanwhile). The growth is
// the script's share of the budget while it runs.
class Watchdog {
 public:
  enum class Why { None, Time, Memory };
  Watchdog(QJSEngine& engine, int64_t ms) {
    const int64_t base = ResidentBytes();
    const int64_t budget = MemoryBudget();
    const int64_t room = budget > 0 ? std::max<int64_t>(0, budget - MemoryChargedTotal()) : -1;
    thread_ = std::thread([this, &engine, ms, base, room] {
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      std::unique_lock<std::mutex> lock(mutex_);
      for (;;) {
        if (wake_.wait_until(lock, std::min(end, std::chrono::steady_clock::now() + std::chrono::milliseconds(10)),
                             [this] { return done_; }))
          return;
        if (room >= 0 && base > 0) {
          const int64_t grown = std::max<int64_t>(0, ResidentBytes() - base);
          if (grown != charged_) {
            ChargeMemory(MemoryUse::Scripts, grown - charged_);
            charged_ = grown;
          }
          if (grown > room) {
            why_ = Why::Memory;
            engine.setInterrupted(true);
            return;
          }
        }
        if (std::chrono::steady_clock::now() >= end) {
          why_ = Why::Time;
          engine.setInterrupted(true);
          return;
        }
      }
    });
  }
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
    if (charged_) ChargeMemory(MemoryUse::Scripts, -charged_);
  }
  Why Fired() const { return why_; }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::atomic<Why> why_{Why::None};
  int64_t charged_ = 0;  // the watcher's thread only, then the destructor
  std::thread thread_;
};

// A script the player calls back while another runs (the first ran an
// action that calls a function file) shares the time-out of the outermost
// one: a script that busy-waits and calls itself again through the player
// cannot start its time-out afresh each time.
struct TOutermostScript {
  int depth = 0;
  std::chrono::steady_clock::time_point deadline;
};

TOutermostScript& Outermost() {
  static TOutermostScript s;
  return s;
}

}  // namespace

bool TJsScriptEngine::Runs(std::string_view language) const { return IsJavaScriptLanguage(language); }

ScriptOutcome TJsScriptEngine::Run(const ScriptCall& call) {
  ScriptOutcome out;
  if (!IsJavaScriptLanguage(call.language)) {
    out.ok = false;
    out.description = NoScriptEngineMessage(call.language);
    return out;
  }
  QJSEngine engine;
  engine.installExtensions(QJSEngine::ConsoleExtension);
  auto* publication = new TPublicationObject(call.language, call.fileName, &engine);
  engine.globalObject().setProperty("Publication", engine.newQObject(publication));
  int64_t timeout = call.timeoutMs > 0 ? call.timeoutMs : kDefaultTimeoutMs;
  // The run's own end (a headless run's timeout) comes first when it is
  // nearer than the script's.
  const ScriptRunLimits& limits = RunLimitsForScripts();
  bool runEnds = false;
  if (limits.remainingMs) {
    const int64_t left = limits.remainingMs();
    if (left >= 0 && left < timeout) {
      timeout = left;
      runEnds = true;
    }
  }
  TOutermostScript& outer = Outermost();
  const auto now = std::chrono::steady_clock::now();
  if (outer.depth == 0) {
    outer.deadline = now + std::chrono::milliseconds(timeout);
  } else {
    const int64_t left =
        std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(outer.deadline - now).count());
    if (left < timeout) {
      timeout = left;
      runEnds = false;
    }
  }
  struct TDepth {
    int& depth;
    explicit TDepth(int& d) : depth(d) { ++depth; }
    ~TDepth() { --depth; }
  } nested(outer.depth);
  QJSValue result;
  Watchdog::Why why = Watchdog::Why::None;
  {
    Watchdog watchdog(engine, timeout);
    result = engine.evaluate(AnsiToQString(call.body), AnsiToQString(call.fileName), 1);
    why = watchdog.Fired();
  }
  if (why == Watchdog::Why::Time && runEnds && limits.expired) limits.expired();
  if (publication->stopped) {
    // The run is stopping: the calling action stops too, without a message.
    out.ok = false;
    out.description = "The script was stopped.";
    return out;
  }
  if (why == Watchdog::Why::Memory) {
    out.ok = false;
    out.hasSource = true;
    out.description = MemoryBudgetMessage("the script's memory");
    return out;
  }
  if (why == Watchdog::Why::Time) {
    out.ok = false;
    out.hasSource = true;
    out.description = "The script ran longer than its time-out of " + std::to_string(timeout) + " ms.";
    return out;
  }
  if (result.isError() || engine.hasError()) {
    QJSValue error = result.isError() ? result : engine.catchError();
    out.ok = false;
    out.hasSource = true;
    out.description = QStringToAnsi(error.toString());
    out.line = error.property("lineNumber").toInt();
  }
  return out;
}

namespace {
// Installed when the library is loaded (the program's module, or linked
// whole into a program).
struct Installer {
  Installer() {
    static TJsScriptEngine engine;
    SetScriptEngine(&engine);
  }
} const kInstall;
}  // namespace

}  // namespace vl

#include "JsScriptEngine.moc"
