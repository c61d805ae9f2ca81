#pragma once
// What a command handler sees. Every subsystem that owns commands includes
// this header, binds its handlers to the built-in ids from its own files and
// reads its prepared arguments through CommandContext.
//
//   // src/actions/cmd_vars.cpp
//   static void DoSetVar(vl::CommandContext& c) { ... c.Arg(1) ... }
//   static const vl::CommandBinder kBind{{vl::cmd::SetVar, DoSetVar}};
//
// A command that is in the table but has no handler bound is reported when an
// action runs it: "<Name> is not available in this build." through the normal
// error path (the action stops, [LastError] names the command).
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/Ansi.h"
#include "runtime/Session.h"

namespace vl {

class TActionEval;
class CommandContext;

// How an argument is prepared before the command runs.
enum ArgKind : uint8_t {
  ArgNone = 0,        // placeholder of commands without arguments
  ArgText = 1,        // expanded; "!" marks it literal
  ArgCaption = 2,     // as ArgText (titles and message texts)
  ArgNumber = 3,      // expanded, empty values read as "0"; maths evaluated
  ArgValue = 4,       // as ArgNumber, but empty values stay empty
  ArgFileName = 5,    // expanded; bare names resolved among the packaged files
  ArgVariable = 6,    // expanded names-only: [a[x]] -> a3
  ArgDataFile = 7,    // expanded; a plain written path is cut to its file name
  ArgObject = 8,      // expanded (object names)
  ArgMenuItem = 9,    // expanded (menu item names)
  ArgPlugInFile = 10  // as ArgFileName
};

constexpr int kMaxArgs = 10;

// What a built-in command is, beyond its arguments (the Flags column of
// actions/Commands.def). Plug-in commands have none.
enum CommandFlag : uint16_t {
  CmdOwnArgs = 1u << 0,       // prepares its own arguments from their raw text
  CmdPageChange = 1u << 1,    // changes the page
  CmdNoBrowser = 1u << 2,     // refused in an action started from a web page link
  CmdSafeRefused = 1u << 3,   // refused outright in safe mode
  CmdSafeConfined = 1u << 4,  // names files that safe mode confines
  CmdNeedsX11 = 1u << 5,      // sends input to, or steers, other programs' windows
  CmdNeedsWeb = 1u << 6,      // acts on a browser object: needs the web engine
  CmdNeedsFlash = 1u << 7,    // acts on a Flash object: needs the web engine and Ruffle
  CmdNeedsSound = 1u << 8     // plays sound
};

using CommandHandler = void (*)(CommandContext& ctx);

// One command of the table.
struct ActionRecord {
  AnsiString name;  // as registered, blanks removed
  int32_t id = 0;   // built-in id, or the plug-in's own number
  uint8_t kinds[kMaxArgs] = {};
  uint8_t minArgs = 0;
  uint8_t maxArgs = 0;  // also the number of kinds stored
  bool hidden = false;  // skipped by lookup and the keyword list
  // Built-ins: the bound handler, or nullptr while its subsystem is not built.
  CommandHandler handler = nullptr;
  // Math, SetVar, Call, DefineVar, WhileEx and IfEx read their raw arguments
  // and prepare them themselves (CmdOwnArgs).
  bool preparesOwnArgs = false;
  // Built-ins: the CommandFlag bits of the command's row; 0 for plug-ins.
  uint16_t flags = 0;
  bool Has(CommandFlag f) const { return (flags & f) != 0; }
};

// A transition effect registered by a plug-in.
struct EffectEntry {
  AnsiString name;
  int32_t number = 0;
};

// The entry points a plug-in exports (each null when it does not); kept as
// plain addresses here, the plug-in loader knows their signatures.
struct PlugInEntryPoints {
  void* editAction = nullptr;
  void* executeAction = nullptr;
  void* message = nullptr;
  void* about = nullptr;
  void* renderEffect = nullptr;
  void* renderEffect2 = nullptr;
  void* editEffect = nullptr;
};

// A group of commands: the built-in "_VLK" group, or one plug-in.
struct ActionGroup {
  AnsiString name;
  AnsiString fileName;  // empty for the built-in group
  void* module = nullptr;
  uint8_t kind = 0;  // 0 built-in, 1 plug-in library
  // Records keep their addresses while the group grows.
  std::deque<ActionRecord> records;
  std::vector<EffectEntry> effects;
  PlugInEntryPoints entries;
  // Runs the plug-in command `rec` with the prepared arguments (set by the
  // plug-in loader).
  std::function<void(CommandContext&, const ActionRecord& rec)> runPlugIn;
  // Called when the group is freed (unloads the plug-in library).
  std::function<void(ActionGroup&)> onFree;
  int CommandCount() const { return static_cast<int>(records.size()); }
};

// Binds `handler` to built-in command `id`; the binding survives rebuilds of
// the table. Returns false for an id that is not a built-in command.
bool BindCommand(int32_t id, CommandHandler handler);
// The handler bound to `id`, or nullptr.
CommandHandler BoundHandler(int32_t id);

// Binds `handler` to `id` as the command's own, from source file `file`
// (what --list-commands shows). A binding of an id that has no row, or of
// an id another file bound already, is kept as a problem for the command
// list test (CommandBindingProblems, actions/CommandTable.h).
void BindCommandFrom(int32_t id, CommandHandler handler, const char* file);

// Binds a list of handlers when the program starts (a static object in the
// file that owns the commands, which it names as the handlers' file).
struct CommandBinder {
  // The builtin, not std::source_location: the clang of the fuzzing build
  // has no std::source_location with this standard library.
  CommandBinder(std::initializer_list<std::pair<int32_t, CommandHandler>> list, const char* file = __builtin_FILE()) {
    for (auto& [id, h] : list) BindCommandFrom(id, h, file);
  }
};

// Prepares one argument text by its kind. `maths` asks for expressions of
// kinds 3 and 4 to be evaluated (results in general format, 18 digits),
// `currency` for currency signs to be removed before that. `literal` is set
// when a leading "!" was removed.
AnsiString PrepareArgument(std::string_view raw, ArgKind kind, bool maths, bool currency, bool& literal);

// Interpreter error codes (the stop code of the action).
enum ActionError : int {
  ErrQuoteOpen = -1,
  ErrArgCount = -2,
  ErrLoopVariable = -3,
  ErrUnknownCommand = -4,
  ErrPageChangeRefused = -5,
  ErrPageNotFound = -6,
  ErrBrowserRestricted = -7,
  ErrLabelNotFound = -8,
  ErrSubroutineNotFound = -9,
  ErrMathSyntax = -10,
  ErrPictureNotFound = -11,
  ErrFunctionNotFound = -12,
  ErrBadKeyName = -13,
  ErrKeyBraceOpen = -14,
  ErrBadOperator = -15,
  ErrNoOperator = -16,
  ErrNoOperand = -17,
  ErrPageChangeTestMode = -18,
  ErrExitOutsideBlock = -19,
  ErrScriptStopped = -20,   // stops the action without a message of its own
  ErrMemoryBudget = -21,    // the run's memory budget is spent (the text says so)
  ErrNotBuilt = -100,       // the command's subsystem is not in this build
  ErrNestingTooDeep = -101  // too many actions running inside each other
};

// The running command as its handler sees it: the prepared arguments of the
// current line and the interpreter that runs it.
class CommandContext {
 public:
  // The command being run and the command word as written on the line.
  const ActionRecord& Record() const { return *record_; }
  const AnsiString& CommandWord() const { return *word_; }

  // Arguments 1..10: prepared by kind, or as split from the line for the
  // commands that prepare their own (see RawArg). Empty past the count.
  int ArgCount() const { return argc_; }
  const AnsiString& Arg(int i) const { return args_[Index(i)]; }
  AnsiString& MutableArg(int i) { return args_[Index(i)]; }
  bool Literal(int i) const { return literal_[Index(i)]; }
  // The argument text as split from the line, before any preparation.
  const AnsiString& RawArg(int i) const { return *raw_[Index(i)]; }
  // Prepares RawArg(i) by `kind` (for commands that prepare their own
  // arguments) and records the literal mark.
  AnsiString PrepareArg(int i, ArgKind kind, bool maths, bool currency);

  // Where the action comes from.
  uint8_t ActionFlags() const { return flags_; }
  uint8_t EventCode() const { return event_; }
  const AnsiString& SourceName() const { return source_; }

  // Stops the action with interpreter error `code` (-1..-19): [LastError]
  // gets the command word, CR CR and the message, completed by `text` where
  // the message takes one. Other negative codes stop it with message 242.
  void Fail(int code, std::string_view text = {});
  // Stops the action with `code` without reporting anything.
  void Stop(int code) { stop_ = code; }
  int StopCode() const { return stop_; }
  // True when a waiting command should give up: the action was stopped, the
  // player is closing, or another publication was opened.
  bool ShouldStop() const;

  // The line position, for commands that move it (GotoLine, Menu).
  int LineNumber() const { return line_; }
  void SetLineNumber(int n) { line_ = n; }  // the line after `n` runs next
  int LineCount() const;
  void SetSkipAfter(int n) { skipAfter_ = n; }

  TActionEval& Eval();
  // The run the action belongs to: its package, variables, objects, clock.
  Session& RunSession() const { return *session_; }

 protected:
  static int Index(int i) { return (i >= 1 && i <= kMaxArgs) ? i : 0; }

  static const AnsiString& NoText() {
    static const AnsiString empty;
    return empty;
  }

  const ActionRecord* record_ = nullptr;
  Session* session_ = &TheSession();
  // The word and the raw arguments point into the running line (the lines
  // of an action stay as they are while it runs), or at NoText().
  const AnsiString* word_ = &NoText();
  int argc_ = 0;
  AnsiString args_[kMaxArgs + 1];  // [0] is always empty
  const AnsiString* raw_[kMaxArgs + 1] = {&NoText(), &NoText(), &NoText(), &NoText(), &NoText(), &NoText(),
                                          &NoText(), &NoText(), &NoText(), &NoText(), &NoText()};
  bool literal_[kMaxArgs + 1] = {};
  uint8_t flags_ = 0;
  uint8_t event_ = 0;
  AnsiString source_;
  int stop_ = 0;
  int line_ = 0;
  int skipAfter_ = 0;
};

// Ids of the built-in commands, named as the authors write them.
namespace cmd {
#define VL_COMMAND(name, id, ...) inline constexpr int32_t name = id;
#include "actions/Commands.def"
}  // namespace cmd

}  // namespace vl
