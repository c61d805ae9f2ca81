#pragma once
// Every reach from the core to the machine: small abstract interfaces, the
// parts of the machine in force (runtime/Machine.h). Each accessor is a
// one-line forward to TheMachine() and always answers; each setter installs
// a part in it, and nullptr restores the machine's own (on the null
// machine a headless one, which does nothing a publication could notice, or
// writes a trace record where there is something to observe). The core
// calls them through the accessors and never includes widget headers.
//
//   Dialogs()          DialogService       message, input and file dialogs
//   Errors()           ErrorDisplay        the error box
//   Fonts()            FontRegistry        fonts packaged with the publication
//   PlugIns()          PlugInLoader        plug-in libraries
//   CursorsAndIcons()  CursorIconLoader    cursor and icon files
//   PackageOpening()   PackageOpenHost     single instance, display switch
//
// Three interfaces of the same shape are the player's own, not the
// machine's, and are called on every line and every assignment: their
// accessors live beside their callers (actions/Interpreter.cpp,
// actions/Vars.cpp), where the store can tell that no watcher is installed
// and skip building the notice:
//
//   Interp()           InterpreterHost     the main window, as running actions need it
//   Debugger()         DebuggerLink        the debugger of a test run
//   VarWatch()         VariableWatcher     the notice of a changed variable
//
// The machine's parts whose only callers are in the player library stay
// beside them; this is the list of them all, with what the null machine
// answers:
//
//   Media()            MediaHost           sounds, tones, volumes (media/MediaHost.h)        silent
//   Help()             HelpHost            the help file's program (windows/Help.h)          records
//   Printers()         PrintHost           printers (services/Printing.h)                    nowhere
//   ActionRegistry()   RegistryStore       the registry commands' store (services/RegistryCommands.h)  in memory
//   Net()              NetHost             TCP and TLS, connectivity, links (services/NetHost.h)       no connection
//   Programs()         ProgramHost         processes started, ended, listed (services/ProgramHost.h)   none started
//   Input()            InputHost           keys and the pointer in the player's widgets (services/InputHost.h)  virtual pointer
//   Windows()          WindowHost          other programs' windows (services/WindowHost.h)   none seen
//
// The desktop machine (services/MachineHosts.h) answers the last six with
// the real ones: the player puts it in force at its start, and a test that
// needs the machine holds a MachineHostsScope. The rich-text document
// interface is the rich-text engine's own, in src/richtext. The clock is
// runtime/Clock.h.
#include <cstdint>
#include <vector>

#include "runtime/Ansi.h"
#include "runtime/Machine.h"

namespace vl {

struct PackageHeader;
class TActionEval;

// A message dialog: title, text (in which "|" breaks lines; the dialog turns it
// into line breaks, the trace keeps it), buttons by caption, optional picture
// file name.
struct QueryRequest {
  AnsiString kind;   // for traces: "alert", "message", "error", "exit", ...
  AnsiString title;
  AnsiString text;
  std::vector<AnsiString> buttons;
  AnsiString picture;  // file name as the publication wrote it, may be empty
  int defaultButton = 0;
  int cancelButton = -1;  // button chosen by Esc / the close box, -1 none
};

// A text input dialog (InputBox, the password form).
struct InputRequest {
  AnsiString kind;  // "input", "password"
  AnsiString title;
  AnsiString message;  // the password form's text above the entry ("|" breaks lines)
  AnsiString prompt;   // the text before (password) or above (input) the entry
  AnsiString initial;
  bool password = false;
  std::vector<AnsiString> buttons;  // normally L_OK and L_CANCEL
};

// File and folder choosers. Filters are in the Windows form
// "Text files|*.txt|All|*.*".
struct FileRequest {
  AnsiString kind;  // "fileopen", "filesave", "folder"
  AnsiString title;
  AnsiString filter;
  AnsiString initialDir;
  AnsiString initialName;
  // "." : the extension of the chosen file type is added to a name typed
  // without one.
  AnsiString defaultExt;
  bool multiple = false;  // file-open: several files, returned joined by ";"
};

class DialogService {
 public:
  virtual ~DialogService() = default;
  // Index of the chosen button, or -1 when the dialog was closed otherwise.
  virtual int Query(const QueryRequest& req) = 0;
  // True for OK; `value` holds the typed text.
  virtual bool Input(const InputRequest& req, AnsiString& value) = 0;
  // True when a path was chosen.
  virtual bool ChooseFile(const FileRequest& req, AnsiString& path) = 0;
};

// The service in force; a headless one that answers with the first button
// (and cancels input and file dialogs) until the player installs another.
inline DialogService& Dialogs() { return TheMachine().Dialogs(); }
// nullptr restores the default
inline void SetDialogService(DialogService* s) { TheMachine().Install(&MachineParts::dialogs, s); }

// Answers every dialog by itself and records it in the trace: the default
// service of runs without a window (vellion --eval).
class AutoAnswerDialogs : public DialogService {
 public:
  int Query(const QueryRequest& req) override;
  bool Input(const InputRequest& req, AnsiString& value) override;
  bool ChooseFile(const FileRequest& req, AnsiString& path) override;
};

// ---------------------------------------------------------------------------
// The error box. Headless: errors are not shown (the variable store traces
// every [LastError] text itself).
class ErrorDisplay {
 public:
  virtual ~ErrorDisplay() = default;
  virtual void ShowError(const AnsiString& text) = 0;
};
inline ErrorDisplay& Errors() { return TheMachine().Errors(); }
inline void SetErrorDisplay(ErrorDisplay* d) { TheMachine().Install(&MachineParts::errors, d); }

// ---------------------------------------------------------------------------
// Fonts packaged with the publication become application fonts while it
// runs. Headless: none is registered.
class FontRegistry {
 public:
  virtual ~FontRegistry() = default;
  virtual bool RegisterFont(const AnsiString& path) = 0;
  virtual void UnregisterFont(const AnsiString& path) = 0;
  // Called once after fonts were added or removed.
  virtual void FontsChanged() {}
};
inline FontRegistry& Fonts() { return TheMachine().Fonts(); }
inline void SetFontRegistry(FontRegistry* r) { TheMachine().Install(&MachineParts::fonts, r); }

// Hands a plug-in library to the plug-in subsystem. Headless: plug-ins are
// prepared (extracted) but not loaded.
class PlugInLoader {
 public:
  virtual ~PlugInLoader() = default;
  // The plug-in finds the main window through the player, not through here.
  virtual void LoadPlugIn(const AnsiString& path) = 0;
};
inline PlugInLoader& PlugIns() { return TheMachine().PlugIns(); }
inline void SetPlugInLoader(PlugInLoader* l) { TheMachine().Install(&MachineParts::plugIns, l); }

// Cursor and icon files (the player decodes .cur/.ani/.ico with its GUI).
// Headless: nothing can be loaded.
class CursorIconLoader {
 public:
  virtual ~CursorIconLoader() = default;
  // True when the slot of the application's cursor table now holds a cursor.
  virtual bool LoadCursor(const AnsiString& path, int slot) = 0;
  // True when the file holds an icon the player can show.
  virtual bool LoadIcon(const AnsiString& path) = 0;
  // The application icon from the test strings' icon file.
  virtual void SetApplicationIcon(const AnsiString& path) { (void)path; }
};
inline CursorIconLoader& CursorsAndIcons() { return TheMachine().CursorsAndIcons(); }
inline void SetCursorIconLoader(CursorIconLoader* l) { TheMachine().Install(&MachineParts::cursors, l); }

// What happens while the package is being opened, as soon as the fields
// that ask for it have been read. Headless: nothing (the display is never
// switched).
class PackageOpenHost {
 public:
  virtual ~PackageOpenHost() = default;
  // SingleInstance is 1 and this is not a chained load: the player hands its
  // command line to a running copy and may end the process.
  virtual void SingleInstance(const PackageHeader& header) { (void)header; }
  // ChangeDisplay is 1: switch the display. True when the mode was changed
  // (ClosePackage then calls RestoreDisplay).
  virtual bool ChangeDisplay(uint32_t width, uint32_t height, uint8_t bits) {
    (void)width, (void)height, (void)bits;
    return false;
  }
  virtual void RestoreDisplay() {}
};
inline PackageOpenHost& PackageOpening() { return TheMachine().PackageOpening(); }
inline void SetPackageOpenHost(PackageOpenHost* h) { TheMachine().Install(&MachineParts::packageOpening, h); }

// ---------------------------------------------------------------------------
// What a running action needs from the main window. Headless: no idle timer,
// no queued input, no debugger, nothing to close.
class InterpreterHost {
 public:
  virtual ~InterpreterHost() = default;
  // An action's line counts as user activity for the idle timer.
  virtual void RestartIdleTimer() {}
  // While suspended: true when an Esc key-down waits for the main window and
  // the publication lets Esc through (then the host queue is processed).
  virtual bool EscapePending() { return false; }
  // Suspend "False": throws away queued mouse, key and menu input.
  virtual void DiscardQueuedInput() {}
  // A positive Delay while suspended: the main window refuses input.
  virtual void BlockingState(bool on) { (void)on; }
  // The application is ending: running actions stop at their next line.
  virtual bool ApplicationEnding() { return false; }
  // Closes the main window (after answer 3 outside the shutdown action).
  virtual void CloseMainWindow() {}
  // The outermost running action has returned (called from the end of
  // RunAction, before it returns to its caller: only post work from here).
  virtual void OutermostReturned() {}
};
InterpreterHost& Interp();
void SetInterpreterHost(InterpreterHost* host);  // nullptr restores the default

// ---------------------------------------------------------------------------
// The debugger of a test run: what the interpreter tells it as actions run.
// The player attaches one (plugins/Debugger.h) when a test package's
// debugger library starts. Headless: none is attached and nothing is told.
class DebuggerLink {
 public:
  virtual ~DebuggerLink() = default;
  // A line of an action, told before it runs (block words once handled):
  // kind 0 passed over (inside a block being skipped), 1 runs, 3 a comment
  // or label; kind 2 an error text stored in [LastError]; kind 4 (no text)
  // a new action tree starts: no other action was running.
  virtual void Line(int depth, const AnsiString& text, int kind) { (void)depth, (void)text, (void)kind; }
  // An action starts (one whose text begins with "DebugOff" is not told).
  virtual void ActionStarts(const TActionEval& ev) { (void)ev; }
  // A non-empty line is done; the debugger may hold the player here.
  virtual void LineComplete(TActionEval& ev) { (void)ev; }
  // An interpreter error or a break point. The answer: 1 stops the action,
  // 3 ends the run, anything else goes on with the next line.
  virtual int ErrorReport(const AnsiString& actionText, const AnsiString& message, const AnsiString& source,
                          bool breakPoint, int lineNumber, int eventCode) {
    (void)actionText, (void)message, (void)source, (void)breakPoint, (void)lineNumber, (void)eventCode;
    return 0;
  }
  // A change of a variable list: kind 0 a variable appeared, 1 it
  // disappeared (or went out of sight), 2 its value or type changed, 3 all
  // globals were cleared. `typeLetter`: "U" untyped, "S", "I", "C", "P",
  // "B", "D".
  virtual void Variable(int kind, const AnsiString& name, const AnsiString& value, bool local, char typeLetter) {
    (void)kind, (void)name, (void)value, (void)local, (void)typeLetter;
  }
  // A notice of the main window (3: its stacking order changed).
  virtual void Message(int code, int param) { (void)code, (void)param; }
};
// The attached debugger, or a link that tells nobody.
DebuggerLink& Debugger();
bool DebuggerAttached();
// Attaches `link` (nullptr: none); the variable store tells it too, and
// keeps the interpreter's own error reports out of the error box meanwhile.
void SetDebuggerLink(DebuggerLink* link);

// ---------------------------------------------------------------------------
// The notice of a changed variable: the bracketed, upper-cased name and the
// new value. The main window hands it to the lifecycle's varChanged pass.
// Headless: nobody listens (and the store builds no notice).
class VariableWatcher {
 public:
  virtual ~VariableWatcher() = default;
  virtual void VarChanged(const AnsiString& bracketName, const AnsiString& value) = 0;
};
VariableWatcher& VarWatch();
void SetVariableWatcher(VariableWatcher* watcher);  // nullptr restores the default

}  // namespace vl
