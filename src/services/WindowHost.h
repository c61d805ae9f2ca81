#pragma once
// Other programs' windows as the window commands reach them: a process's
// main window, its place, its stacking, keys typed into it and files
// dropped on it.
//
//   Windows()  WindowHost  the machine's (runtime/Machine.h): the one
//                          installed (SetWindowHost), else the desktop
//                          machine's, else a headless one that sees no
//                          window.
//   MachineWindows()       the X11 one (EWMH, XTest, XDND): the desktop
//                          machine's (services/MachineHosts.h).
//
// Without an X11 display (a Wayland session, no display at all) or in a
// build without Xlib and XTest, Unavailable() says why and nothing else is
// asked.
#include <QRect>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/Ansi.h"
#include "runtime/Machine.h"
#include "services/SendKeys.h"

namespace vl {

using ForeignWindow = uint64_t;

class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // Empty when the host can be used, else a readable reason.
  virtual AnsiString Unavailable() = 0;
  // The process's main window: among its top-level windows (those that
  // belong to no other window), one that accepts dropped files, else the
  // first; 0 when it has none.
  virtual ForeignWindow MainWindow(int pid) = 0;
  // The window's outer rectangle (with the window manager's frame), in
  // screen coordinates.
  virtual bool Rect(ForeignWindow w, QRect& outer) = 0;
  // Moves and sizes it to that outer rectangle, without raising it.
  virtual bool Place(ForeignWindow w, const QRect& outer) = 0;
  // The work area of the screen (without panels).
  virtual QRect WorkArea() = 0;
  // Raises and activates it; Lower puts it below the others.
  virtual bool Raise(ForeignWindow w) = 0;
  virtual bool Lower(ForeignWindow w) = 0;
  virtual bool AcceptsDrops(ForeignWindow w) = 0;
  // Drops the files (paths of this host) at the top-left of its client
  // area; false when it did not take them.
  virtual bool Drop(ForeignWindow w, const std::vector<std::string>& paths) = 0;
  // Activates it and types the strokes into it. A character no key of the
  // keyboard gives stops the typing: false, with `bad` naming it.
  virtual bool Type(ForeignWindow w, const std::vector<KeyStroke>& strokes, AnsiString& bad) = 0;
  // Takes the window out of the desktop's hands and makes it a child of
  // the player's native window `parent`, placed at `place` (in the
  // parent's coordinates) and shown; false when it could not be moved
  // there (the window is gone, or the desktop kept it).
  virtual bool Embed(ForeignWindow w, uint64_t parent, const QRect& place) {
    (void)w, (void)parent, (void)place;
    return false;
  }
  // Moves and sizes an embedded window inside its parent.
  virtual bool PlaceInside(ForeignWindow w, const QRect& place) {
    (void)w, (void)place;
    return false;
  }
  // Gives an embedded window back to the desktop (a top-level window
  // again, where it was on the screen) when it still exists.
  virtual void Release(ForeignWindow w) { (void)w; }
  // Lets the display connection go (before its server goes away); the next
  // call opens a new one.
  virtual void Disconnect() {}
};

inline WindowHost& Windows() { return TheMachine().Windows(); }
// nullptr restores the headless host
inline void SetWindowHost(WindowHost* host) { TheMachine().Install(&MachineParts::windows, host); }
WindowHost& MachineWindows();

}  // namespace vl
