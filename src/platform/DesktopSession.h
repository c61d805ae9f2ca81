#pragma once
// The desktop the player shows itself on, and what that desktop lets it do.
//
// Publications place their windows, balloons, notes and popup pictures at
// screen positions, centre windows and may move other programs' windows; an
// X server honours all of it, XWayland included, while a Wayland compositor
// places every surface itself. So the player shows itself through X whenever
// there is an X display, unless the user chose a platform. On an X server the
// popups are windows the window manager leaves alone (as tooltips and menus
// are); on a Wayland-only session they are surfaces placed relative to the
// main window, above it even when it fills the screen.
#include <QRect>
#include <string>

class QWidget;

namespace vl {

// Before the QApplication: `chosen` (--platform) becomes QT_QPA_PLATFORM
// when given; else, when the user set no QT_QPA_PLATFORM and DISPLAY is set,
// "xcb". The start calls it once, before anything reads the platform.
void ChooseDisplayPlatform(const std::string& chosen);

// After the QApplication: on a Wayland session, says once on stderr what the
// compositor does not let the player do.
void NoteDisplayLimits();

// The platform of the application is a Wayland compositor.
bool OnWaylandOnly();

// A popup (balloon, note, popup picture, popup menu) about to be shown:
// on X11 the window manager does not place it; on Wayland it is made a
// child surface of the main window so it is placed relative to the page and
// stays above it.
void PreparePopupSurface(QWidget* popup);

// The screen as the X server shows it before the application exists (the
// primary output, its work area, and the desktop's own scale from Xft.dpi),
// in device pixels. `known` false without an X display.
struct TScreenBeforeStart {
  bool known = false;
  QRect screen;
  QRect work;
  double desktopScale = 1;
};
TScreenBeforeStart ScreenBeforeStart();

}  // namespace vl
