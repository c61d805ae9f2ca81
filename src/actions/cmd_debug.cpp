// DebugBreakPoint: a test run stops here for the debugger; a normal run
// goes on as if the line were not there.
#include "actions/CommandApi.h"
#include "actions/Interpreter.h"
#include "actions/Vars.h"
#include "runtime/Host.h"

namespace vl {
namespace {

void DoDebugBreakPoint(CommandContext& c) {
  if (VarsEnv().runMode == 0) return;
  if (DebuggerAttached()) {
    TActionEval& ev = c.Eval();
    const int answer =
        Debugger().ErrorReport(ev.SourceText(), c.Arg(1), ev.SourceName(), true, ev.LineNumber(), ev.EventCode());
    ApplyDebuggerAnswer(c, answer, ErrScriptStopped);
    return;
  }
  // A test run without a debugger shows the text, so the author still sees
  // the break point was reached.
  QueryRequest q;
  q.kind = "message";
  q.title = "BreakPoint";
  q.text = c.Arg(1);
  q.buttons = {VarsEnv().okText};
  q.cancelButton = 0;
  Dialogs().Query(q);
}

const CommandBinder kBind{{cmd::DebugBreakPoint, DoDebugBreakPoint}};

}  // namespace
}  // namespace vl
