#pragma once
// Host seams a test watches with plain functions.
#include <functional>
#include <string>
#include <vector>

#include "actions/Interpreter.h"
#include "runtime/Host.h"

namespace vltest {

// The interpreter's host with answers a test sets; an empty one gives the
// headless answer. Install it with vl::SetInterpreterHost.
class InterpreterHostSpy : public vl::InterpreterHost {
 public:
  std::function<bool()> escapePending;
  std::function<void()> discardQueuedInput;
  std::function<void()> closeMainWindow;
  std::function<void(bool)> blockingState;

  bool EscapePending() override { return escapePending && escapePending(); }
  void DiscardQueuedInput() override {
    if (discardQueuedInput) discardQueuedInput();
  }
  void CloseMainWindow() override {
    if (closeMainWindow) closeMainWindow();
  }
  void BlockingState(bool on) override {
    if (blockingState) blockingState(on);
  }
};

// A debugger attached while it lives: every notice becomes a line of `log`
// ("line 1 1 SetVar ...", "start 1 Src 26 52", "done 1", "var 0 A 1 global U",
// "error 1 Src 2 52 bp=0: message", "message 3 0"); errors and break points
// are answered by `answer` (0 without one).
class DebuggerSpy : public vl::DebuggerLink {
 public:
  std::vector<std::string> log;
  std::function<int(const vl::AnsiString& message, bool breakPoint)> answer;
  DebuggerSpy() { vl::SetDebuggerLink(this); }
  ~DebuggerSpy() override {
    if (vl::DebuggerAttached() && &vl::Debugger() == this) vl::SetDebuggerLink(nullptr);
  }
  DebuggerSpy(const DebuggerSpy&) = delete;
  DebuggerSpy& operator=(const DebuggerSpy&) = delete;
  void Line(int depth, const vl::AnsiString& text, int kind) override {
    log.push_back("line " + std::to_string(depth) + " " + std::to_string(kind) + (text.empty() ? "" : " " + text));
  }
  void ActionStarts(const vl::TActionEval& ev) override {
    log.push_back("start " + std::to_string(ev.depthId) + " " + ev.SourceName() + " " + std::to_string(ev.originType) +
                  " " + std::to_string(ev.EventCode()));
  }
  void LineComplete(vl::TActionEval& ev) override { log.push_back("done " + std::to_string(ev.depthId)); }
  int ErrorReport(const vl::AnsiString&, const vl::AnsiString& message, const vl::AnsiString& source, bool breakPoint,
                  int lineNumber, int eventCode) override {
    log.push_back("error " + source + " " + std::to_string(lineNumber) + " " + std::to_string(eventCode) +
                  " bp=" + std::to_string(breakPoint) + ": " + message);
    return answer ? answer(message, breakPoint) : 0;
  }
  void Variable(int kind, const vl::AnsiString& name, const vl::AnsiString& value, bool local,
                char typeLetter) override {
    log.push_back("var " + std::to_string(kind) + " " + name + " " + value + " " + (local ? "local" : "global") +
                  " " + std::string(1, typeLetter));
  }
  void Message(int code, int param) override {
    log.push_back("message " + std::to_string(code) + " " + std::to_string(param));
  }
};

// Hands every variable-change notice to `handler` while it lives.
class ScopedVarWatch : public vl::VariableWatcher {
 public:
  using Handler = std::function<void(const vl::AnsiString& bracketName, const vl::AnsiString& value)>;
  explicit ScopedVarWatch(Handler handler) : handler_(std::move(handler)) { vl::SetVariableWatcher(this); }
  ~ScopedVarWatch() override {
    if (&vl::VarWatch() == this) vl::SetVariableWatcher(nullptr);
  }
  ScopedVarWatch(const ScopedVarWatch&) = delete;
  ScopedVarWatch& operator=(const ScopedVarWatch&) = delete;
  void VarChanged(const vl::AnsiString& bracketName, const vl::AnsiString& value) override {
    handler_(bracketName, value);
  }

 private:
  Handler handler_;
};

}  // namespace vltest
