/*
 * Runs action texts line by line. Each running text gets a TActionEval that splits and classifies
 * its lines once. Run walks the lines, yielding between them. Block words (Else, EndIf, EndWhile,
 * EndLoop, DebugOff/On) drive the skip state machine, and RunCommand looks up, checks, prepares
 * and dispatches every other line. RunEval wraps each evaluator with the nesting limit, [Self],
 * local scope and the current-action link, and the public starters (RunAction, RunSubroutine,
 * posted requests) all go through it. Per-run state lives in the session's ActionState, while the
 * generation and queue counters are program-wide.
 */
#include "actions/Interpreter.h"

#include "actions/FunctionFiles.h"

#include <QCoreApplication>
#include <algorithm>

#include "actions/CommandTable.h"
#include "actions/FastNumber.h"
#include "actions/Vars.h"
#include "runtime/Clock.h"
#include "runtime/Global.h"
#include "runtime/Host.h"
#include "runtime/Messages.h"
#include "runtime/Session.h"

namespace vl {
namespace {

// The run's interpreter: how deep the actions run, the one running now, the
// suspensions, whether the publication is being taken down, [Self] and the
// text of the subroutine running.
struct ActionState {
  // Nesting depth of RunEval calls now in progress; it becomes each new evaluator's depthId and is
  // capped by kMaxRunningActions.
  int running = 0;
  bool terminating = false;
  // While above 0, YieldBetweenLines hands no time to the queue unless the host reports an escape.
  int suspendCount = 0;
  // The innermost evaluator; RunEval saves the outer one on its own stack frame and restores it on
  // return.
  TActionEval* current = nullptr;
  AnsiString self;
  AnsiString subroutineText;
  // The window the run is shown in, as the interpreter's host.
  InterpreterHost* host = nullptr;
};
// Every accessor goes through the current session's part, so this state is per session rather than
// global.
ActionState& Ongoing() { return TheSession().Part<ActionState>(); }

// The program's, not a run's: a generation tells the work of one run from a
// later one's, and the counters follow the program's event queue, which
// outlives a run.
int gGeneration = 1;
// Raised by NotePostedWork and zeroed at the next yield that sends the posted events.
int gPostedWork = 0;
// Counts live TActionRequestEvent objects: the constructor raises it, the destructor lowers it.
int gPendingRequests = 0;

// Kinds are stored from index 0 for argument 1; arguments past maxArgs (possible only for Call)
// count as text, e.g. maxArgs 3 and i 4 gives ArgText.
ArgKind ArgKindOf(const ActionRecord& rec, int i) {
  return i <= rec.maxArgs ? static_cast<ArgKind>(rec.kinds[i - 1]) : ArgText;
}

// Substitutes `text` for every "%s" in message `id`.
AnsiString WithParam(int id, std::string_view text) {
  return ReplaceAll(Msg(id), "%s", text);
}

// [Self] is provided from the start like every other special variable, so
// the check at start finds it and a read before any action gives "".
struct SelfVariableRegistration {
  SelfVariableRegistration() {
    RegisterSpecialVar("Self", [](TDateTime) { return SelfValue(); });
  }
};
// A static object, so the registration happens during program start, before any run reads [Self].
const SelfVariableRegistration kSelfVariable;

// Lets posted work and the host queue run between two lines.
void YieldBetweenLines() {
  // A suspended run skips the yield entirely, unless an escape is pending.
  if (Ongoing().suspendCount > 0) {
    if (!Interp().EscapePending()) return;
  }
  if (gPostedWork > 0) {
    // Posted actions and deferred page changes are due at this yield, even
    // when the clock's own polling of the host queue is not.
    gPostedWork = 0;
    // Delivers queued posted events now, including TActionRequestEvent, so a posted action can run
    // nested inside this yield.
    QCoreApplication::sendPostedEvents();
  }
  TheClock().Yield();
}

}  // namespace

// ---------------------------------------------------------------------------
// Process-wide state

int RunningActions() { return Ongoing().running; }
int Generation() { return gGeneration; }
void NewGeneration() { ++gGeneration; }
bool Terminating() { return Ongoing().terminating; }
void SetTerminating(bool on) { Ongoing().terminating = on; }
int SuspendCount() { return Ongoing().suspendCount; }
// Negative counts are clamped to 0.
void SetSuspendCount(int n) { Ongoing().suspendCount = n < 0 ? 0 : n; }
TActionEval* CurrentAction() { return Ongoing().current; }

AnsiString& SelfValue() { return Ongoing().self; }

AnsiString& SubroutineText() { return Ongoing().subroutineText; }

// Asked on every line: the run's host, else a default that needs no guard.
namespace {
InterpreterHost gHeadlessHost;
}  // namespace

InterpreterHost& Interp() {
  InterpreterHost* host = Ongoing().host;
  // Without a window host, the static headless host answers, so callers never get a null host.
  return host ? *host : gHeadlessHost;
}
void SetInterpreterHost(InterpreterHost* host) { Ongoing().host = host; }

// Asked on every line as well: null while no debugger is attached.
namespace {
DebuggerLink gNoDebugger;
DebuggerLink* gDebugger = nullptr;
}  // namespace

// Returns gNoDebugger while none is attached, so callers can always use the reference.
DebuggerLink& Debugger() { return gDebugger ? *gDebugger : gNoDebugger; }
bool DebuggerAttached() { return gDebugger != nullptr; }
// Besides storing the link, this wires or clears the variable module's debugger callbacks. The
// callbacks re-check gDebugger when they are called.
void SetDebuggerLink(DebuggerLink* link) {
  gDebugger = link;
  VarsEnvironment& env = VarsEnv();
  env.debuggerAttached = link != nullptr;
  if (!link) {
    env.debuggerLastError = nullptr;
    env.debuggerVar = nullptr;
    return;
  }
  env.debuggerLastError = [](const AnsiString& text) {
    // Tells the last error at the current action's depth, or at depth 0 when no action runs, with
    // code 2.
    if (gDebugger) gDebugger->Line(Ongoing().current ? Ongoing().current->depthId : 0, text, 2);
  };
  env.debuggerVar = [](int kind, const AnsiString& name, const AnsiString& value, bool local, char letter) {
    if (gDebugger) gDebugger->Variable(kind, name, value, local, letter);
  };
}

// Answer 3 also sets terminating, which makes StopNow true for every running evaluator, not just
// `c`.
void ApplyDebuggerAnswer(CommandContext& c, int answer, int stopCode) {
  if (answer == 1) {
    c.Stop(stopCode);
  } else if (answer == 3) {
    c.Stop(stopCode);
    Ongoing().terminating = true;
    if (c.EventCode() != kEventShutdown) Interp().CloseMainWindow();
  }
}

// ---------------------------------------------------------------------------
// Errors

AnsiString InterpreterErrorMessage(int code, std::string_view text) {
  // Maps an error code to its message; codes without a case fall back to Msg(242).
  switch (code) {
    case ErrQuoteOpen: return Msg(241);
    case ErrArgCount: return WithParam(239, text);
    case ErrLoopVariable: return Msg(254);
    case ErrUnknownCommand: return Msg(247);
    case ErrPageChangeRefused: return Msg(255);
    // The page name in quotes, a CR, then the message.
    case ErrPageNotFound: return "\"" + AnsiString(text) + "\"\r" + Msg(246);
    case ErrBrowserRestricted: return WithParam(321, text);
    case ErrLabelNotFound: return Msg(244);
    case ErrSubroutineNotFound: return Msg(240);
    case ErrMathSyntax: return Msg(323);
    case ErrPictureNotFound: return "\"" + AnsiString(text) + "\"\r\r" + Msg(232);
    case ErrFunctionNotFound: return "\"" + AnsiString(text) + "\"\r" + Msg(245);
    case ErrBadKeyName: return Msg(336);
    case ErrKeyBraceOpen: return Msg(337);
    case ErrBadOperator: return WithParam(338, text);
    case ErrNoOperator: return Msg(339);
    case ErrNoOperand: return Msg(340);
    case ErrPageChangeTestMode: return Msg(345);
    case ErrExitOutsideBlock: return Msg(346);
    case ErrNotBuilt: return AnsiString(text) + " is not available in this build.";
    case ErrMemoryBudget: return AnsiString(text);
    case ErrNestingTooDeep:
      return "Too many actions are running inside each other (more than " + std::to_string(kMaxRunningActions) +
             "); the innermost one was stopped.";
    default: return Msg(242);
  }
}

// With a debugger attached, [LastError] gets the bare message, and whether the action stops
// depends on the debugger's answer. Otherwise [LastError] gets the command word, two CRs and the
// message, and stop_ ends the action. For example, an unknown word Foo gives "Foo\r\r" followed by
// Msg(247).
void TActionEval::ReportError(int code, std::string_view text) {
  AnsiString msg = InterpreterErrorMessage(code, text);
  if (gDebugger) {
    SetVariable("[LastError]", msg, true);
    // Storing the message may have ended the session.
    const int answer =
        gDebugger ? gDebugger->ErrorReport(sourceText_, msg, source_, false, line_, event_) : 0;
    ApplyDebuggerAnswer(*this, answer, code);
    return;
  }
  // word_ points at the current line's word; RunLine or RunCommand sets it before any error can be
  // reported.
  AnsiString report(*word_);
  report += "\r\r";
  report += msg;
  SetVariable("[LastError]", report, true);
  stop_ = code;
}

// These casts rely on every CommandContext here being a TActionEval.
void CommandContext::Fail(int code, std::string_view text) { static_cast<TActionEval*>(this)->ReportError(code, text); }

bool CommandContext::ShouldStop() const { return static_cast<const TActionEval*>(this)->StopNow() || stop_ != 0; }

int CommandContext::LineCount() const {
  return static_cast<int>(static_cast<const TActionEval*>(this)->Lines().size());
}

TActionEval& CommandContext::Eval() { return *static_cast<TActionEval*>(this); }

// Prepares argument i anew with the caller's kind and flags. The literal flag is recorded only
// when Index gives a nonzero slot.
AnsiString CommandContext::PrepareArg(int i, ArgKind kind, bool maths, bool currency) {
  int k = Index(i);
  bool lit = false;
  AnsiString s = PrepareArgument(*raw_[k], kind, maths, currency, lit);
  if (k) literal_[k] = lit;
  return s;
}

// ---------------------------------------------------------------------------
// TActionEval

TActionEval::TActionEval(std::string_view text, uint8_t flags, uint8_t eventCode, int origin,
                         std::string_view sourceName) {
  // All splitting and classification happens here, once; Run and the caches reuse the Line
  // records.
  flags_ = flags;
  event_ = eventCode;
  source_ = AnsiString(sourceName);
  originType = origin;
  generation = gGeneration;
  // The whole text is kept for the debugger's error reports and SourceText.
  sourceText_ = AnsiString(text);
  std::vector<AnsiString> lines = SplitActionLines(text);
  lines_.resize(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    Line& ln = lines_[i];
    ln.text = AnsiString(LineWithoutLead(lines[i]));
    ln.word = AnsiString(CommandWordOf(ln.text));
    ln.cls = ClassifyLine(ln.text);
  }
}

TActionEval::~TActionEval() = default;

// Copies the line texts on each call; FindLabel searches that copy.
int TActionEval::FindLabelLine(std::string_view label) const {
  std::vector<AnsiString> texts;
  texts.reserve(lines_.size());
  for (const auto& ln : lines_) texts.push_back(ln.text);
  return FindLabel(texts, label);
}

int TActionEval::FindBlockStart(int fromLine, bool forLoop) {
  if (fromLine < 1 || fromLine > static_cast<int>(lines_.size())) return 0;
  Line& self = lines_[fromLine - 1];
  if (self.blockStart >= 0) return self.blockStart;
  const char* endWord = forLoop ? "ENDLOOP" : "ENDWHILE";
  int depth = 0, found = 0;
  for (int n = fromLine - 1; n >= 1; --n) {
    const AnsiString& w = lines_[n - 1].word;
    if (SameTextInvariant(w, endWord)) {
      ++depth;
    } else if (forLoop ? SameTextInvariant(w, "LOOP")
                       : (SameTextInvariant(w, "WHILE") || SameTextInvariant(w, "WHILEEX"))) {
      if (depth == 0) {
        found = n;
        break;
      }
      --depth;
    }
  }
  self.blockStart = found;
  return found;
}

// True once the run is being taken down, a newer publication has been opened, or the application
// is ending.
bool TActionEval::StopNow() const {
  if (Ongoing().terminating || generation != gGeneration) return true;
  return Interp().ApplicationEnding();
}

// line_ holds the number of the last line run. Each pass advances it before running, so jumps set
// it to the target minus 1.
void TActionEval::Run() {
  const int count = static_cast<int>(lines_.size());
  bool first = true;
  while (line_ < count) {
    Interp().RestartIdleTimer();
    // There is no yield before the first line.
    if (!first) YieldBetweenLines();
    first = false;
    if (line_ < 0) line_ = 0;  // a handler moved before the first line
    ++line_;
    Line* ln = (line_ >= 1 && line_ <= count) ? &lines_[line_ - 1] : nullptr;
    // skipAfter_ moves line_ past the following lines after `ln` has been chosen, so `ln` still
    // runs. The result is clamped to count, e.g. count 10, line_ 3 and skip 20 give 10.
    if (skipAfter_ > 0) {
      line_ = skipAfter_ > count - line_ ? count : line_ + skipAfter_;
      skipAfter_ = 0;
    }
    if (ln) {
      if (gDebugger && ln->cls.kind != LineKind::Blank)
        RunLineTold(*ln);
      else
        RunLine(*ln);
    }
    if (returnFlag || stop_ != 0 || StopNow()) break;
  }
  // Removes only this action's own suspends, never going below 0.
  Ongoing().suspendCount = std::max(0, Ongoing().suspendCount - ownSuspend);
  ownSuspend = 0;
}

// A line with the debugger told: before it runs (block words once
// handled, so that DEBUGOFF is not told and DEBUGON is) and once it is
// done, while the action's debug-off depth is 0.
void TActionEval::RunLineTold(Line& ln) {
  const int depth = depthId;
  if (ln.cls.kind == LineKind::BlockWord) {
    // Block words run first, so a DebugOff line is not told and a DebugOn line is. A block word is
    // told as run (1) if the state was Run before or after it.
    const bool ran = skipState == SkipState::Run;
    RunLine(ln);
    if (debugOffDepth == 0 && gDebugger)
      gDebugger->Line(depth, ln.text, ran || skipState == SkipState::Run ? 1 : 0);
  } else {
    if (debugOffDepth == 0) {
      const bool note = ln.cls.kind == LineKind::Comment || ln.cls.kind == LineKind::Label;
      // Code 3 marks comments and labels, 1 a line that will run, 0 a skipped line.
      gDebugger->Line(depth, ln.text, note ? 3 : skipState == SkipState::Run ? 1 : 0);
    }
    RunLine(ln);
  }
  if (debugOffDepth == 0 && gDebugger) gDebugger->LineComplete(*this);
}

void TActionEval::RunLine(Line& ln) {
  // Labels do nothing when reached; only label searches use them.
  switch (ln.cls.kind) {
    case LineKind::Blank:
    case LineKind::Comment:
    case LineKind::Label:
      return;
    case LineKind::BlockWord:
      word_ = &ln.word;
      BlockWordLine(ln.cls.block);
      return;
    case LineKind::Command:
      RunCommand(ln);
      return;
  }
}

void TActionEval::BlockWordLine(BlockWord w) {
  switch (w) {
    case BlockWord::DebugOff:
      // Lines are told to the debugger only while this depth is 0.
      ++debugOffDepth;
      return;
    case BlockWord::DebugOn:
      --debugOffDepth;
      return;
    // Else ends a running If branch, and starts running only for the outermost skipped If. Nested
    // Ifs are counted by CountSkipped, so their Else lines are passed over.
    case BlockWord::Else:
      if (skipState == SkipState::Run)
        skipState = SkipState::ToEndIf;
      else if (skipState == SkipState::ToElse && nestedIf == 0)
        skipState = SkipState::Run;
      return;
    case BlockWord::EndIf:
      // Each EndIf of a nested skipped If only lowers nestedIf; the outermost one resumes running.
      if (skipState == SkipState::ToElse || skipState == SkipState::ToEndIf) {
        if (nestedIf > 0)
          --nestedIf;
        else
          skipState = SkipState::Run;
      }
      return;
    case BlockWord::EndWhile:
      // Sets line_ to one before the While, so Run's increment lands on the While line and its
      // condition is checked again.
      if (skipState == SkipState::Run) {
        int start = FindBlockStart(line_, false);
        if (start > 0) line_ = start - 1;
      } else if (skipState == SkipState::PastEndWhile) {
        if (nestedWhile > 0)
          --nestedWhile;
        else
          skipState = SkipState::Run;
      }
      return;
    case BlockWord::EndLoop:
      if (skipState == SkipState::Run) {
        int start = FindBlockStart(line_, true);
        if (start > 0) {
          line_ = start - 1;
          // Marks the Loop line reached next as a repeat from EndLoop.
          loopContinue = true;
        }
      } else if (skipState == SkipState::PastEndLoop) {
        if (nestedLoop > 0)
          --nestedLoop;
        else
          skipState = SkipState::Run;
      }
      return;
    case BlockWord::None:
      return;
  }
}

// Caches arguments whose preparation depends on nothing but their own text: no '[' reference and
// no file kind. Number and value texts that are not literal and longer than one character are kept
// only when they are plain integers. For example, "5" and "12" are cached, while "1.5" and "2*3"
// are prepared on each run.
void TActionEval::PlanArguments(Line& ln, const ActionRecord& rec) {
  ln.preparedFor = &rec;
  ln.fixedArgs = ln.fixedLiteral = 0;
  // 1-based slots up to kMaxArgs; bit i of fixedArgs and fixedLiteral refers to slot i.
  ln.prepared.assign(kMaxArgs + 1, AnsiString());
  for (int i = 1; i <= ln.argc; ++i) {
    const AnsiString& raw = ln.raw[i];
    const ArgKind kind = ArgKindOf(rec, i);
    if (raw.find('[') != AnsiString::npos || kind == ArgFileName || kind == ArgPlugInFile || kind == ArgDataFile)
      continue;
    bool literal = false;
    AnsiString s = PrepareArgument(raw, kind, true, false, literal);
    // A number text is evaluated unless it is literal, a single character
    // or a plain whole number; an evaluation reads the decimal symbol and
    // the currency sign, which may change, so such texts are prepared anew.
    if ((kind == ArgNumber || kind == ArgValue) && !literal && s.size() > 1) {
      int64_t v;
      if (!PlainInteger(s, v)) continue;
    }
    ln.prepared[i] = std::move(s);
    ln.fixedArgs |= static_cast<uint16_t>(1u << i);
    if (literal) ln.fixedLiteral |= static_cast<uint16_t>(1u << i);
  }
}

// While skipping, a nested opener that matches the current skip kind is counted, so that its own
// closer lowers the count instead of ending the skip.
void TActionEval::CountSkipped(const ActionRecord& rec) {
  switch (rec.id) {
    case cmd::If:
    case cmd::IfEx:
      if (skipState == SkipState::ToElse || skipState == SkipState::ToEndIf) ++nestedIf;
      return;
    case cmd::While:
    case cmd::WhileEx:
      if (skipState == SkipState::PastEndWhile) ++nestedWhile;
      return;
    case cmd::Loop:
      if (skipState == SkipState::PastEndLoop) ++nestedLoop;
      return;
    default:
      return;
  }
}

void TActionEval::RunCommand(Line& ln) {
  TCommandTable& table = CommandTable();
  // A new table version invalidates the cached lookup and the prepared arguments of this line.
  if (ln.tableVersion != table.Version()) {
    ln.record = table.FindCommand(ln.word, &ln.group);
    ln.tableVersion = table.Version();
    ln.preparedFor = nullptr;
  }
  word_ = &ln.word;
  const ActionRecord* rec = ln.record;
  // The lookup happens before the skip check, so an unknown word reports an error even on a
  // skipped line.
  if (!rec) {
    ReportError(ErrUnknownCommand);
    return;
  }
  const bool plugIn = ln.group && ln.group->kind != 0;
  if (skipState != SkipState::Run) {
    // Plug-in commands are not counted as block openers.
    if (!plugIn) CountSkipped(*rec);
    return;
  }
  // An action started from a web page link runs no plug-in command and no
  // command its row marks NoBrowser; page changes follow the rows too.
  if ((flags_ & kFlagFromBrowser) && (plugIn || rec->Has(CmdNoBrowser))) {
    ReportError(ErrBrowserRestricted, rec->name);
    return;
  }
  if (!plugIn && rec->Has(CmdPageChange)) {
    if (VarsEnv().runMode == 1) {
      ReportError(ErrPageChangeTestMode);
      return;
    }
    if (flags_ & kFlagNoPageChange) {
      ReportError(ErrPageChangeRefused);
      return;
    }
  }
  // Split on the first run only; a negative splitResult means an unclosed quote, reported each
  // time the line runs.
  if (!ln.split) {
    ln.raw.assign(kMaxArgs + 1, AnsiString());
    ln.splitResult = SplitArguments(ln.text, ln.raw.data(), ln.argc);
    ln.split = true;
  }
  if (ln.splitResult < 0) {
    ReportError(ErrQuoteOpen);
    return;
  }
  // Call takes any argument count at or above its minimum.
  const bool anyCount = !plugIn && rec->id == cmd::Call;
  if (ln.argc < rec->minArgs || (ln.argc > rec->maxArgs && !anyCount)) {
    // The message names the minimum count.
    ReportError(ErrArgCount, std::to_string(rec->minArgs));
    return;
  }
  // Arguments of the previous command past this one's count are emptied.
  for (int i = ln.argc + 1; i <= argc_; ++i) {
    args_[i].clear();
    raw_[i] = &NoText();
    literal_[i] = false;
  }
  argc_ = ln.argc;
  record_ = rec;
  // Commands that prepare their own arguments get the raw text.
  const bool ownPrep = !plugIn && rec->preparesOwnArgs;
  if (!ownPrep && ln.preparedFor != rec) PlanArguments(ln, *rec);
  for (int i = 1; i <= argc_; ++i) {
    raw_[i] = &ln.raw[i];
    if (ownPrep) {
      args_[i] = ln.raw[i];
      literal_[i] = false;
    } else if (ln.fixedArgs & (1u << i)) {
      args_[i] = ln.prepared[i];
      literal_[i] = (ln.fixedLiteral & (1u << i)) != 0;
    } else {
      // Arguments not cached by PlanArguments are prepared on each run, with maths on.
      args_[i] = PrepareArgument(ln.raw[i], ArgKindOf(*rec, i), true, false, literal_[i]);
    }
  }
  if (plugIn) {
    if (ln.group->runPlugIn)
      ln.group->runPlugIn(*this, *rec);
    else
      ReportError(ErrNotBuilt, rec->name);
    return;
  }
  // A command that reaches beyond the player runs as the machine lets it
  // (the confined machine refuses it, or confines the files it names).
  if ((rec->flags & (CmdSafeRefused | CmdSafeConfined)) &&
      TheMachine().RunsCommand(*this, rec->handler, rec->Has(CmdSafeRefused)))
    return;
  if (rec->handler)
    rec->handler(*this);
  else
    ReportError(ErrNotBuilt, rec->name);
}

// ---------------------------------------------------------------------------
// Starting actions

namespace {

// Creates, runs and frees one interpreter. `startLine` is the line number
// before the first line to run.
bool RunEval(std::string_view text, uint8_t flags, uint8_t eventCode, int originType, std::string_view source,
             int startLine, const std::function<void()>* prologue = nullptr) {
  // The error goes to the current, outer action, since no new evaluator is built at the limit.
  if (Ongoing().running >= kMaxRunningActions) {
    if (Ongoing().current) Ongoing().current->ReportError(ErrNestingTooDeep);
    return false;
  }
  auto ev = std::make_unique<TActionEval>(text, flags, eventCode, originType, source);
  // Run starts at the line after startLine; RunSubroutine passes the label's line.
  ev->SetLineNumber(startLine);
  ++Ongoing().running;
  // 1 for the outermost action.
  ev->depthId = Ongoing().running;
  if (gDebugger) {
    // Code 4 is told once, when an outermost action starts.
    if (Ongoing().running == 1) gDebugger->Line(ev->depthId, AnsiString(), 4);
    // A text starting with DebugOff (letter case ignored) is not announced.
    if (gDebugger && !(text.size() >= 8 && SameTextInvariant(text.substr(0, 8), "DebugOff")))
      gDebugger->ActionStarts(*ev);
  }
  // For event codes 1 to 26, [Self] becomes the source name when it differs, and selfSet clears it
  // afterwards.
  if (eventCode >= 1 && eventCode <= 26 && SelfValue() != ev->SourceName()) {
    SelfValue() = ev->SourceName();
    ev->selfSet = true;
  }
  TActionEval* outer = Ongoing().current;
  Ongoing().current = ev.get();
  {
    // The new local scope ends with this block, so prologue locals and the run's own locals are
    // gone before [Self] is cleared and `current` restored.
    LocalScope locals;
    if (prologue && *prologue) (*prologue)();
    if (flags & kFlagSuspended) {
      ++ev->ownSuspend;
      // Counted both in the action and in the session, so Run can take back exactly its own
      // suspends.
      ++Ongoing().suspendCount;
    }
    ev->Run();
  }
  // Self is cleared, not restored: an outer object action sees it empty.
  if (ev->selfSet) SelfValue().clear();
  Ongoing().current = outer;
  // The host is told when the outermost action returns.
  if (--Ongoing().running == 0) Interp().OutermostReturned();
  return true;
}

}  // namespace

bool RunAction(std::string_view text, uint8_t flags, uint8_t eventCode, int originType,
               std::string_view sourceName) {
  return RunEval(text, flags, eventCode, originType, sourceName, 0);
}

bool RunActionWithLocals(std::string_view text, uint8_t flags, uint8_t eventCode, int originType,
                         std::string_view sourceName, const std::function<void()>& declareLocals) {
  return RunEval(text, flags, eventCode, originType, sourceName, 0, &declareLocals);
}

// Splits the whole subroutine text to find the label, then runs that text from the label's line
// with the label as source name. True even when the nesting limit refused the run.
bool RunSubroutine(std::string_view label, uint8_t flags) {
  const AnsiString& text = SubroutineText();
  int at = FindLabel(SplitActionLines(text), label);
  if (at == 0) return false;
  RunEval(text, flags, kEventSubroutine, kOriginPublication, label, at);
  return true;
}

// ---------------------------------------------------------------------------
// Posted requests

TActionRequestEvent::TActionRequestEvent(std::string_view t, uint8_t code, uint8_t f)
    : QEvent(EventType()), text(t), eventCode(code), flags(f) {
  // The counter follows the event's lifetime, so it covers requests until Qt deletes them.
  ++gPendingRequests;
}

TActionRequestEvent::~TActionRequestEvent() { --gPendingRequests; }

int PendingActionRequests() { return gPendingRequests; }

QEvent::Type TActionRequestEvent::EventType() {
  // Registered once per process through the static local.
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void NotePostedWork() { ++gPostedWork; }

void PostAction(QObject* receiver, std::string_view text, uint8_t eventCode, uint8_t flags) {
  // A null receiver or empty text posts nothing and notes no work.
  if (!receiver || text.empty()) return;
  QCoreApplication::postEvent(receiver, new TActionRequestEvent(text, eventCode, flags));
  // Ensures the next yield of a running action sends the event.
  NotePostedWork();
}

bool HandleActionRequest(QEvent* e, int originType, std::string_view sourceName) {
  if (!e || e->type() != TActionRequestEvent::EventType()) return false;
  auto* req = static_cast<TActionRequestEvent*>(e);
  RunAction(req->text, req->flags, req->eventCode, originType, sourceName);
  return true;
}

bool HandleMainActionRequest(QEvent* e) {
  if (!e || e->type() != TActionRequestEvent::EventType()) return false;
  auto* req = static_cast<TActionRequestEvent*>(e);
  // Event code kEventSubroutine makes the text a label of SUBROUTINEACTION=.
  if (req->eventCode == kEventSubroutine)
    RunSubroutine(req->text, req->flags);
  else
    RunAction(req->text, req->flags, req->eventCode, kOriginPublication, "");
  return true;
}

bool TActionTarget::event(QEvent* e) {
  // Requests are handled here; any other event goes to QObject's handling.
  if (HandleMainActionRequest(e)) return true;
  return QObject::event(e);
}

}  // namespace vl
