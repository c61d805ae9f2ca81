#pragma once
// The scale a publication is shown at, chosen before the application exists
// and handed to Qt as QT_SCALE_FACTOR: Qt then draws everything alike
// (objects, text, pictures, popups, floating windows, dialogs) at the
// screen's own resolution, while widgets, mouse events and the mouse
// positions actions read and write stay in the publication's coordinates.
//
// A full-screen publication fills the screen: its page scaled by the
// largest factor that fits, centred between black bands, instead of the
// display being switched to its size (which --display-switch still allows on
// X11). A windowed one is shown at the --zoom the user asked for.
#include "platform/DesktopSession.h"
#include "runtime/PublicationFrame.h"

namespace vl {

struct TScaleRequest {
  double zoom = 0;       // --zoom FACTOR; 0 none
  bool zoomFit = false;  // --zoom fit
  bool displaySwitch = false;
};

// Room a window needs around its page in device pixels: the window manager's
// frame and title, and a menu bar (`fit` must not make a window the work area
// cannot hold).
inline constexpr int kFitFrameWidth = 16;
inline constexpr int kFitFrameHeight = 64;

// The factor Qt is to scale by (1: none). The full-screen factor is exact
// (a 640x480 page on 1920x1080 becomes 1440x1080); `fit` is rounded down to
// quarters. Both are in the desktop's logical pixels (a desktop already
// scaled by 2 halves them).
double ChooseStartScale(const TPublicationFrame& pub, const TScreenBeforeStart& screen, const TScaleRequest& request);

// Reads the publication's frame from the run's package and the screen,
// chooses, and sets QT_SCALE_FACTOR. A QT_SCALE_FACTOR the user set is kept
// unless --zoom was given. Called once by the start, before the
// QApplication.
void ApplyStartScale(TPackage& package, const TScaleRequest& request);

// The factor ApplyStartScale chose (1 before it or without scaling), and
// whether it was chosen to fill the screen with a full-screen page.
double StartScale();
bool StartScaleFillsScreen();

}  // namespace vl
