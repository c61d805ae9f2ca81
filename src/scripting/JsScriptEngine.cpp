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

#include "actions/AutomationCalls.h"
#include "actions/Interpreter.h"
#include "actions/Vars.h"
#include "runtime/Global.h"

namespace vl {

// The script's "Publication" object: runs actions, reads and writes
// variables, all on the interface thread that runs the script.
class TPublicationObject : public QObject {
  Q_OBJECT
 public:
  TPublicationObject(AnsiString language, AnsiString objectName)
      : language_(std::move(language)), objectName_(std::move(objectName)) {}
  // Runs at once, as a line of the calling function would: the same event
  // and origin as an action-language function, on behalf of the function.
  Q_INVOKABLE void vlExecAction(const QString& action) {
    const AnsiString text = QStringToAnsi(action);
    if (!text.empty()) RunAction(text, 0, kEventCall, kOriginPublication, objectName_);
  }
  Q_INVOKABLE QString vlGetVar(const QString& name) {
    AnsiString value, error;
    AutomationGetVar(QStringToAnsi(name), value, error);
    return AnsiToQString(value);
  }
  Q_INVOKABLE void vlSetVar(const QString& name, const QString& value) {
    AnsiString error;
    AutomationSetVar(QStringToAnsi(name), QStringToAnsi(value), error);
  }

 private:
  AnsiString language_;
  AnsiString objectName_;
};

namespace {

// Interrupts the engine when the script runs longer than its time-out, in
// real time: the script holds the interface thread, so no clock of the
// player could run meanwhile.
class Watchdog {
 public:
  Watchdog(QJSEngine& engine, int64_t ms) {
    thread_ = std::thread([this, &engine, ms] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done_; })) {
        fired_ = true;
        engine.setInterrupted(true);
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
  }
  bool Fired() const { return fired_; }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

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
  auto* publication = new TPublicationObject(call.language, call.fileName);
  engine.globalObject().setProperty("Publication", engine.newQObject(publication));
  const int64_t timeout = call.timeoutMs > 0 ? call.timeoutMs : kDefaultTimeoutMs;
  QJSValue result;
  bool timedOut = false;
  {
    Watchdog watchdog(engine, timeout);
    result = engine.evaluate(AnsiToQString(call.body), AnsiToQString(call.fileName), 1);
    timedOut = watchdog.Fired();
  }
  if (timedOut) {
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
