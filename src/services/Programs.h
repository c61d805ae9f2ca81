#pragma once
// Programs the publication starts and keeps track of: the hosts that watch
// them (TApplicationHost, one per tracked program), the launched-programs
// list, starting a program the way a Windows publication names it, and the
// lookup of a program by number or name (FindProgram).
//
// How a program text becomes a process on this host:
//   - a word of the command interpreter (DIR, TYPE, COPY ...): /bin/sh -c
//     with the POSIX equivalent (services/CommandLine.h);
//   - a folder (a name ending in "\"): opened with xdg-open;
//   - a Windows program (.exe .com .bat .scr .msi .pif .lnk, .cpl through
//     "control"): run through wine when it is installed, else refused with
//     a message saying so;
//   - a program of this host (an ELF binary or a "#!" script, in the
//     publication's folder, the extraction folder or on $PATH): run itself;
//   - anything else that exists (a document): opened with xdg-open (HTML
//     pages as a file:// address).
// The parameters text is split into arguments as a Windows program's
// runtime would split it (SplitCommandLine).
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "runtime/Ansi.h"
#include "runtime/Clock.h"

namespace vl {

class RealTimeHold;

// What the program commands need from the main window; filled by the
// player's window (pages/ProgramsLink.cpp), empty in runs without one.
struct TProgramWindowLink {
  // Receives the end action (posted with event code 58).
  std::function<QObject*()> mainReceiver;
  // A waited program holds the page's input (InputLock) and shows the
  // hourglass meanwhile.
  std::function<void(bool)> inputLock;
  // RunVellion: false when refused or not found ([LastError] set).
  std::function<bool(const AnsiString& file, bool clearVars, bool closeWindows)> chainLoad;
  // The mouse commands: the window and the screen position of the page
  // area's top-left corner.
  std::function<QWidget*()> mainWindow;
  std::function<QPoint()> pageOrigin;
};
TProgramWindowLink& ProgramWindowLink();

class TApplicationHost {
 public:
  TApplicationHost() = default;
  ~TApplicationHost();
  TApplicationHost(const TApplicationHost&) = delete;
  TApplicationHost& operator=(const TApplicationHost&) = delete;

  int number = 0;
  bool killOnClose = false;
  AnsiString fileName;   // without folder; empty for a folder opened
  AnsiString fullPath;   // what was started (a path of this host)
  AnsiString rectangleName;
  AnsiString resultVariable;
  AnsiString endAction;
  int processId = 0;
  // The program's window once found (RunInRectangle), and the panel of the
  // page object it is embedded in (freed with the host).
  uint64_t mainWindow = 0;
  QPointer<QWidget> panel;
  bool attached = false;  // found running (RunOnce), not our child
  bool detached = false;  // the player is closing: nothing is written
  bool isCommand = false;

  // Starts the 500 ms watch; `onEnded` runs once the process has ended.
  void Watch(std::function<void()> onEnded);
  void StopWatch();
  // Asks now whether the process has ended (exit code then in `exitCode`).
  bool Ended(int& exitCode);
  bool EndSeen() const { return endSeen_; }

 private:
  void Tick();
  TVelTimer timer_;
  std::function<void()> onEnded_;
  std::unique_ptr<RealTimeHold> hold_;
  bool endSeen_ = false;
  int exitCode_ = 0;
};

// Options of Run, DOSCommand and RunInRectangle (words anywhere, any case).
struct RunOptions {
  bool wait = false, runOnce = false, loadComplete = false, hidden = false, minimized = false;
  bool hideMenu = false, hideSizeBox = false;  // RunInRectangle
  static RunOptions Parse(std::string_view text);
};

// The launched-programs list ("1", "2", ... in registration order).
std::map<int, std::unique_ptr<TApplicationHost>>& LaunchedPrograms();
// Registers `host` under the next number; the list owns it.
TApplicationHost* RegisterHost(std::unique_ptr<TApplicationHost> host);
// Destroys a host the way the player closes one: the exit code is read (the
// process terminated first with killOnClose), the result variables written
// and the end action posted, unless detached.
void CloseHost(std::unique_ptr<TApplicationHost> host, bool runEndAction = true);
// The result variables of a tracked program that has started.
void WriteStartVariables(const TApplicationHost& host);
// Takes a registered host out of the list.
std::unique_ptr<TApplicationHost> UnregisterHost(TApplicationHost* host);

// Starts the program for `host`: false when it did not start ([LastError]
// holds why, when `report`). Records the `program` trace record.
bool StartProgram(TApplicationHost& host, const AnsiString& program, const AnsiString& params,
                  const RunOptions& options, bool report);

struct FoundProgram {
  TApplicationHost* host = nullptr;
  int processId = 0;
  bool found() const { return host || processId > 0; }
};
// Looks a program up by its number, a tracked program's file name, or a
// running process of this user with that file name.
FoundProgram FindProgram(std::string_view reference);

// The file name part of a Windows or host path.
AnsiString ProgramFileName(std::string_view path);

}  // namespace vl
