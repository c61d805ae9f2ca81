#include "platform/DesktopSession.h"

#include <QApplication>
#include <QMainWindow>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vl {

void ChooseDisplayPlatform(const std::string& chosen) {
  if (!chosen.empty()) {
    qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(chosen));
    return;
  }
  // Under XWayland the publication's positions hold; natively on Wayland the
  // compositor would place every window and popup itself.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "xcb");
}

bool OnWaylandOnly() {
  return QGuiApplication::instance() && QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void NoteDisplayLimits() {
  static bool said = false;
  if (said || !OnWaylandOnly()) return;
  said = true;
  std::fputs(
      "vellion: on this Wayland session the compositor places the windows: the positions a publication gives its "
      "windows, moving other programs' windows and display switches cannot be honoured; popups and floating "
      "windows are placed relative to the main window (with an X display, XWayland honours them all)\n",
      stderr);
}

namespace {

// The publication's window: the main window shown, else any shown top level
// that is not the popup itself.
QWidget* MainWindowFor(const QWidget* popup) {
  QWidget* other = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == popup || !w->isVisible() || w->windowType() == Qt::ToolTip) continue;
    if (qobject_cast<QMainWindow*>(w)) return w;
    if (!other) other = w;
  }
  return other;
}

}  // namespace

// Defined with the Xlib code below: where the X server has the window's
// origin, in device pixels; false when it cannot tell.
bool XOriginOf(unsigned long window, QPoint& origin);

void PreparePopupSurface(QWidget* popup) {
  if (!popup) return;
  QWidget* main = MainWindowFor(popup);
  if (!main) return;
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    // A window manager that frames the window without telling it where (as
    // XWayland's in weston does) leaves Qt's idea of its place behind by the
    // frame: the popup follows the place the X server knows.
    QPoint real;
    if (main->windowHandle() && XOriginOf(main->winId(), real)) {
      const qreal ratio = main->devicePixelRatioF() > 0 ? main->devicePixelRatioF() : 1;
      const QPoint believed = main->mapToGlobal(QPoint(0, 0));
      const QPoint shift(qRound(real.x() / ratio) - believed.x(), qRound(real.y() / ratio) - believed.y());
      if (!shift.isNull()) popup->move(popup->pos() + shift);
    }
    return;
  }
  if (!OnWaylandOnly()) return;
  popup->winId();  // the surface must exist to be given its parent
  QWindow* own = popup->windowHandle();
  QWindow* parent = main->windowHandle();
  // A tooltip-like window with a parent becomes a popup surface, which the
  // compositor places relative to that parent and keeps above it.
  if (own && parent && own->transientParent() != parent) own->setTransientParent(parent);
}

}  // namespace vl

// ---------------------------------------------------------------------------
// The X screen before the application exists (Xlib, away from the Qt
// headers its macros would break).

#if VL_HAVE_XRANDR
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/extensions/Xrandr.h>

#include "platform/XErrorTrap.h"
#include "platform/XExtensions.h"

namespace vl {
namespace {

// The work area of the current desktop (_NET_WORKAREA), or an empty rect.
QRect WorkArea(Display* dpy, Window root) {
  auto cardinals = [&](const char* name, long count, std::vector<long>& out) {
    const Atom atom = XInternAtom(dpy, name, True);
    if (atom == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, root, atom, 0, count, False, XA_CARDINAL, &type, &format, &n, &after, &data) !=
            Success ||
        !data) {
      return false;
    }
    if (format == 32) {
      const long* v = reinterpret_cast<const long*>(data);
      out.assign(v, v + n);
    }
    XFree(data);
    return !out.empty();
  };
  std::vector<long> desktop, areas;
  long current = 0;
  if (cardinals("_NET_CURRENT_DESKTOP", 1, desktop)) current = desktop[0];
  if (current < 0 || current > 64 || !cardinals("_NET_WORKAREA", 4 * (current + 1), areas) ||
      static_cast<long>(areas.size()) < 4 * (current + 1))
    return {};
  const long* a = &areas[4 * current];
  return QRect(static_cast<int>(a[0]), static_cast<int>(a[1]), static_cast<int>(a[2]), static_cast<int>(a[3]));
}

// Xft.dpi ÷ 96: the scale Qt gives this desktop's screens.
double DesktopScale(Display* dpy) {
  if (qEnvironmentVariableIsSet("QT_SCREEN_SCALE_FACTORS") ||
      qEnvironmentVariable("QT_ENABLE_HIGHDPI_SCALING") == QLatin1String("0"))
    return 1;
  const char* resources = XResourceManagerString(dpy);
  if (!resources) return 1;
  const char* at = std::strstr(resources, "Xft.dpi:");
  if (!at || (at != resources && at[-1] != '\n')) return 1;
  const double dpi = std::strtod(at + 8, nullptr);
  return dpi >= 48 && dpi <= 960 ? dpi / 96.0 : 1;
}

}  // namespace

bool XOriginOf(unsigned long window, QPoint& origin) {
  // One connection of the player's own, kept: popups come one at a time.
  static Display* dpy = XOpenDisplay(nullptr);
  if (!dpy || !window) return false;
  int x = 0, y = 0;
  Window child = 0;
  XErrorTrap trap(dpy);
  if (!XTranslateCoordinates(dpy, static_cast<Window>(window), DefaultRootWindow(dpy), 0, 0, &x, &y, &child) ||
      trap.Failed())
    return false;
  origin = QPoint(x, y);
  return true;
}

TScreenBeforeStart ScreenBeforeStart() {
  TScreenBeforeStart s;
  if (qEnvironmentVariableIsEmpty("DISPLAY")) return s;
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return s;
  const int screen = DefaultScreen(dpy);
  const Window root = RootWindow(dpy, screen);
  s.screen = QRect(0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen));
  int event = 0, error = 0;
  if (xrr::QueryExtension(dpy, &event, &error)) {
    // The primary output (or the first lit one) is where the window opens.
    if (XRRScreenResources* res = xrr::GetScreenResourcesCurrent(dpy, root)) {
      RROutput primary = xrr::GetOutputPrimary(dpy, root);
      for (int i = -1; i < res->noutput; ++i) {
        const RROutput id = i < 0 ? primary : res->outputs[i];
        if (!id) continue;
        XRROutputInfo* o = xrr::GetOutputInfo(dpy, res, id);
        bool found = false;
        if (o && o->connection == RR_Connected && o->crtc) {
          if (XRRCrtcInfo* c = xrr::GetCrtcInfo(dpy, res, o->crtc)) {
            if (c->width > 0 && c->height > 0) {
              s.screen = QRect(c->x, c->y, static_cast<int>(c->width), static_cast<int>(c->height));
              found = true;
            }
            xrr::FreeCrtcInfo(c);
          }
        }
        if (o) xrr::FreeOutputInfo(o);
        if (found) break;
      }
      xrr::FreeScreenResources(res);
    }
  }
  const QRect work = WorkArea(dpy, root).intersected(s.screen);
  s.work = work.isEmpty() ? s.screen : work;
  s.desktopScale = DesktopScale(dpy);
  XCloseDisplay(dpy);
  s.known = !s.screen.isEmpty();
  return s;
}

}  // namespace vl

#else

namespace vl {
bool XOriginOf(unsigned long, QPoint&) { return false; }
TScreenBeforeStart ScreenBeforeStart() { return {}; }
}  // namespace vl

#endif
