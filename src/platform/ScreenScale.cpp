/*
 * Picks the factor a publication is drawn at before any QGuiApplication exists, and hands it to Qt
 * through QT_SCALE_FACTOR. The choice is kept in two globals for StartScale and
 * StartScaleFillsScreen. ApplyStartScale reads the frame and measures the screen only when the
 * factor depends on it, trying ScreenBeforeStart first and then a Wayland probe. ChooseStartScale
 * then computes the factor.
 */
#include "platform/ScreenScale.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vl {
namespace {

double gScale = 1;
bool gFills = false;

constexpr int kFullScreenStyle = 1;

// A switched display mode replaces scaling, so a page that asks for one under a usable
// --display-switch is not filled by scale.
bool FillsScreen(const TPublicationFrame& pub, const TScaleRequest& request) {
  return pub.windowStyle == kFullScreenStyle && !pub.autoSize && !(request.displaySwitch && pub.asksDisplayMode);
}

// A Wayland compositor tells its screens only to a connected client: a
// short-lived application asks, before the player's own is made with the
// scale. Only for a full-screen page or --zoom fit on a Wayland-only session.
TScreenBeforeStart AskWaylandScreen() {
  TScreenBeforeStart s;
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  const bool wayland = platform.isEmpty()
                           ? !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qEnvironmentVariableIsEmpty("DISPLAY")
                           : platform.startsWith("wayland");
  if (!wayland) return s;
  int argc = 1;
  char name[] = "vellion";
  char* argv[] = {name, nullptr};
  QGuiApplication probe(argc, argv);
  if (QScreen* screen = probe.primaryScreen()) {
    const qreal ratio = screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1;
    const QRect logical = screen->geometry(), work = screen->availableGeometry();
    // Logical sizes become device pixels: a 1280x720 screen at ratio 1.5 gives 1920x1080, and the
    // work area is taken relative to the screen's origin.
    s.screen = QRect(0, 0, qRound(logical.width() * ratio), qRound(logical.height() * ratio));
    s.work = QRect(qRound((work.x() - logical.x()) * ratio), qRound((work.y() - logical.y()) * ratio),
                   qRound(work.width() * ratio), qRound(work.height() * ratio));
    s.desktopScale = ratio;
    s.known = !s.screen.isEmpty();
  }
  return s;
}

}  // namespace

double ChooseStartScale(const TPublicationFrame& pub, const TScreenBeforeStart& screen, const TScaleRequest& request) {
  const int pw = std::max(1, pub.width), ph = std::max(1, pub.height);
  const double desktop = screen.desktopScale > 0 ? screen.desktopScale : 1;
  if (FillsScreen(pub, request)) {
    if (!screen.known) return 1;
    // Exact fit: a 640x480 page on 1920x1080 gives min(3, 2.25) = 2.25, and then 1.125 on a
    // desktop already scaled by 2.
    const double f = std::min(double(screen.screen.width()) / pw, double(screen.screen.height()) / ph);
    return f / desktop;
  }
  if (request.zoom > 0) return request.zoom;
  if (request.zoomFit) {
    if (!screen.known) return 1;
    const double f = std::min(double(screen.work.width() - kFitFrameWidth) / pw,
                              double(screen.work.height() - kFitFrameHeight) / ph) /
                     desktop;
    // On a 1920x1040 work area a 640x480 page gives min(1904/640, 976/480) = 2.03, floored to
    // quarters as 2.0. The 1e-9 keeps a quotient that computes a hair below a quarter step from
    // dropping a whole quarter.
    return std::clamp(std::floor(f * 4 + 1e-9) / 4, 0.25, 8.0);
  }
  return 1;
}

void ApplyStartScale(TPackage& package, const TScaleRequest& given) {
  // Only an X server can switch its mode: elsewhere the page is scaled even
  // with --display-switch.
  TScaleRequest request = given;
  if (request.displaySwitch && qgetenv("QT_QPA_PLATFORM") != "xcb") request.displaySwitch = false;
  const bool asked = request.zoom > 0 || request.zoomFit;
  // The user's own factor stands unless the command line asks for another.
  if (!asked && qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) return;
  TPublicationFrame pub;
  if (!ReadPublicationFrame(package, pub)) return;
  TScreenBeforeStart screen;
  if (FillsScreen(pub, request) || request.zoomFit) screen = ScreenBeforeStart();
  if (!screen.known && (FillsScreen(pub, request) || request.zoomFit)) screen = AskWaylandScreen();
  if (request.zoomFit && !screen.known && !FillsScreen(pub, request))
    std::fputs("vellion: --zoom fit found no screen to measure; the publication is not zoomed\n",
               stderr);
  const double f = ChooseStartScale(pub, screen, request);
  // Set before the early return below, so a full-screen page whose factor comes out as 1 still
  // reports that it fills the screen.
  gFills = FillsScreen(pub, request) && screen.known;
  // An explicit --zoom writes the factor even when it is 1, and so replaces a QT_SCALE_FACTOR the
  // user had set.
  if (std::abs(f - 1) < 1e-6 && !asked) return;
  gScale = f;
  qputenv("QT_SCALE_FACTOR", QByteArray::number(f, 'g', 8));
}

double StartScale() { return gScale; }
bool StartScaleFillsScreen() { return gFills; }

}  // namespace vl
