/*
 * Switches the screen to a size and depth the player asks for and later switches it back. A
 * request keeps the asked size and depth and takes over the current refresh rate when none was
 * asked; FindDisplayMode searches the backend's list for it, lowering the depth in steps of 8 and,
 * for a taken-over rate, finally accepting any rate. TDisplaySwitch records the first mode it
 * reads so Restore can return to it, and in SwitchTo it tests a mode, runs an optional callback,
 * then applies it. The player's own switch is one lazily made instance on an XRandR backend, used
 * only on the xcb platform. That backend drives the primary output's CRTC, grows the X screen when
 * a mode needs more room, and needs Modes() before Test or Apply, whose indexes refer to the ids
 * Modes() stored.
 */
#include "platform/DisplayMode.h"

#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vl {

namespace {

// 0 and 1 both stand for the hardware's default rate, which says nothing.
bool RateKnown(int refresh) { return refresh > 1; }

// A refresh of 0 is a wildcard: any rate of that size and depth matches.
bool Matches(const DisplayMode& m, int width, int height, int depth, int refresh) {
  return m.width == width && m.height == height && m.depth == depth && (refresh == 0 || m.refresh == refresh);
}

// Tries the asked depth, then 8 less each time while positive: 24 bits tries 24, 16, 8. The first
// listed mode that matches wins, so list order decides among equals; -1 when no depth matches.
int SearchDepths(const std::vector<DisplayMode>& modes, const DisplayMode& want, int refresh) {
  for (int depth = want.depth; depth > 0; depth -= 8)
    for (size_t i = 0; i < modes.size(); ++i)
      if (Matches(modes[i], want.width, want.height, depth, refresh)) return static_cast<int>(i);
  return -1;
}

// Defined with the X11 code at the end of this file, away from the Qt headers
// its macros would break.
std::unique_ptr<DisplayBackend> MakeXRandrBackend();

}  // namespace

// Example: asking 800x600x16 at rate 0 while the screen runs at 60 gives 800x600x16 at 60 with
// refreshTakenOver set; if the current rate is 0 or 1, the rate stays 0 and any rate matches.
DisplayModeRequest MakeDisplayModeRequest(const DisplayMode& asked, const DisplayMode& current) {
  DisplayModeRequest r;
  r.mode = asked;
  if (!RateKnown(asked.refresh)) {
    r.mode.refresh = 0;
    if (RateKnown(current.refresh)) {
      r.mode.refresh = current.refresh;
      r.refreshTakenOver = true;
    }
  }
  return r;
}

int FindDisplayMode(const std::vector<DisplayMode>& modes, const DisplayModeRequest& request) {
  int found = SearchDepths(modes, request.mode, request.mode.refresh);
  // The second, any-rate search is made only for a rate taken over, not for one asked explicitly.
  if (found < 0 && request.refreshTakenOver) found = SearchDepths(modes, request.mode, 0);
  return found;
}

TDisplaySwitch::TDisplaySwitch(std::unique_ptr<DisplayBackend> backend) : backend_(std::move(backend)) {}

// The mode is recorded on the first call that can read it, so after several changes Restore still
// returns to the mode before the first. The asked rate is always 0 here, so the current rate is
// preferred.
DisplayChange TDisplaySwitch::Change(int width, int height, int bits, const std::function<void()>& beforeSwitch) {
  if (!backend_) return DisplayChange::NotPossible;
  DisplayMode current;
  if (!backend_->Current(current)) return DisplayChange::NotPossible;
  if (!recorded_) {
    original_ = current;
    recorded_ = true;
  }
  return SwitchTo(MakeDisplayModeRequest(DisplayMode{width, height, bits, 0}, current), beforeSwitch);
}

// NotPossible until a Change has recorded a mode.
DisplayChange TDisplaySwitch::Restore() {
  if (!backend_ || !recorded_) return DisplayChange::NotPossible;
  // The recorded rate is wanted, but another rate of the recorded size is
  // better than staying in the publication's mode.
  DisplayModeRequest r;
  r.mode = original_;
  // A known recorded rate is searched first and then any rate of the recorded size; an unknown one
  // becomes 0 and a single any-rate search.
  if (!RateKnown(r.mode.refresh)) r.mode.refresh = 0;
  r.refreshTakenOver = r.mode.refresh != 0;
  return SwitchTo(r, {});
}

// Test runs before the callback, so the cover appears only for a mode the backend accepted; if
// Apply then fails, the callback has already run and NotChanged is returned.
DisplayChange TDisplaySwitch::SwitchTo(const DisplayModeRequest& request, const std::function<void()>& beforeSwitch) {
  const int index = FindDisplayMode(backend_->Modes(), request);
  if (index < 0 || !backend_->Test(index)) return DisplayChange::NotPossible;
  if (beforeSwitch) beforeSwitch();
  return backend_->Apply(index) ? DisplayChange::Changed : DisplayChange::NotChanged;
}

// ---------------------------------------------------------------------------
// The player's switch

namespace {

// The QPointer turns null when the widget is deleted, so ShowCover can make a new cover after
// FreeDisplayCover.
QPointer<QWidget> gCover;

// A black backdrop, so nothing of the desktop shows around a smaller window
// while and after the screen changes. It never takes the focus from the
// player's own window, which is shown above it later.
void ShowCover() {
  // At most one cover: a second change keeps the first.
  if (gCover) return;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  auto* w = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
  w->setAttribute(Qt::WA_ShowWithoutActivating);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, Qt::black);
  w->setPalette(p);
  w->setAutoFillBackground(true);
  w->setGeometry(screen->geometry());
  // Follows the screen's new geometry after the switch so the cover keeps filling it; the
  // connection goes with w.
  QObject::connect(screen, &QScreen::geometryChanged, w, [w](const QRect& r) { w->setGeometry(r); });
  w->show();
  gCover = w;
}

// Made by the first ChangeDisplayMode; RestoreDisplayMode passes false so it never opens an X
// connection just to find nothing recorded. Without XRandR the backend is null and every Change is
// NotPossible.
TDisplaySwitch* PlayerSwitch(bool create) {
  static std::unique_ptr<TDisplaySwitch> sw;
  if (!sw && create) sw = std::make_unique<TDisplaySwitch>(MakeXRandrBackend());
  return sw.get();
}

bool OnX11() {
  return QGuiApplication::instance() && QGuiApplication::platformName() == QLatin1String("xcb");
}

void Note(const char* what, int width, int height, int bits) {
  std::fprintf(stderr, "vellion: display mode %dx%d, %d bits %s\n", width, height, bits, what);
}

}  // namespace

DisplayChange ChangeDisplayMode(int width, int height, int bits, bool cover) {
  // Only an X server lets a program set the screen's mode; offscreen and
  // Wayland sessions keep theirs.
  if (!OnX11()) return DisplayChange::NotPossible;
  // ShowCover runs only when a cover is asked for, after Test passes and before Apply.
  const DisplayChange r = PlayerSwitch(true)->Change(width, height, bits, cover ? ShowCover : std::function<void()>());
  if (r == DisplayChange::NotPossible) Note("not possible", width, height, bits);
  if (r == DisplayChange::NotChanged) Note("not changed", width, height, bits);
  return r;
}

void RestoreDisplayMode() {
  TDisplaySwitch* sw = PlayerSwitch(false);
  // Nothing is restored when no change ever read the current mode.
  if (!sw || !sw->Recorded()) return;
  const DisplayMode& m = sw->RecordedMode();
  if (sw->Restore() != DisplayChange::Changed) Note("not restored", m.width, m.height, m.depth);
}

void FreeDisplayCover() { delete gCover.data(); }

}  // namespace vl

// ---------------------------------------------------------------------------
// XRandR

#if VL_HAVE_XRANDR
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "platform/XErrorTrap.h"
#include "platform/XExtensions.h"

namespace vl {
namespace {

// Refresh is the dot clock over hTotal times lines, rounded: 148500000 / (2200 × 1125) = 60.
// Double scan doubles the lines, interlace halves them; zero totals give 0, an unknown rate.
int RefreshOf(const XRRModeInfo& m) {
  if (m.hTotal == 0 || m.vTotal == 0) return 0;
  double lines = m.vTotal;
  if (m.modeFlags & RR_DoubleScan) lines *= 2;
  if (m.modeFlags & RR_Interlace) lines /= 2;
  return static_cast<int>(std::lround(static_cast<double>(m.dotClock) / (m.hTotal * lines)));
}

// A 90 or 270 degree rotation swaps the visible width and height.
bool Sideways(Rotation r) { return (r & (RR_Rotate_90 | RR_Rotate_270)) != 0; }

struct ResourcesDeleter {
  void operator()(XRRScreenResources* p) const { xrr::FreeScreenResources(p); }
};
struct OutputDeleter {
  void operator()(XRROutputInfo* p) const { xrr::FreeOutputInfo(p); }
};
struct CrtcDeleter {
  void operator()(XRRCrtcInfo* p) const { xrr::FreeCrtcInfo(p); }
};
using Resources = std::unique_ptr<XRRScreenResources, ResourcesDeleter>;
using OutputInfo = std::unique_ptr<XRROutputInfo, OutputDeleter>;
using CrtcInfo = std::unique_ptr<XRRCrtcInfo, CrtcDeleter>;

// The screen as it is now: the primary output (or the first connected one
// with a CRTC) and its CRTC.
struct Target {
  Resources res;
  OutputInfo output;
  RRCrtc crtcId = 0;
  CrtcInfo crtc;
};

class XRandrBackend final : public DisplayBackend {
 public:
  // Needs RandR 1.2 or later: major*100+minor, so 1.6 gives 106. Otherwise dpy_ stays null, Locate
  // fails, and every method returns false or an empty list.
  XRandrBackend() {
    dpy_ = XOpenDisplay(nullptr);
    if (!dpy_) return;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!xrr::QueryExtension(dpy_, &event, &error) || !xrr::QueryVersion(dpy_, &major, &minor) ||
        major * 100 + minor < 102) {
      XCloseDisplay(dpy_);
      dpy_ = nullptr;
      return;
    }
    root_ = DefaultRootWindow(dpy_);
    // Every mode is described with this depth, so a request matches only when its depth, lowered
    // by 8s, reaches it: with 24, asking 32 finds 24, asking 16 finds nothing.
    depth_ = DefaultDepth(dpy_, DefaultScreen(dpy_));
  }
  ~XRandrBackend() override {
    if (dpy_) XCloseDisplay(dpy_);
  }

  bool Current(DisplayMode& mode) override {
    Target s;
    // A CRTC mode of 0 means the CRTC shows nothing.
    if (!Locate(s) || s.crtc->mode == 0) return false;
    const XRRModeInfo* info = ModeInfo(s.res.get(), s.crtc->mode);
    if (!info) return false;
    mode = Describe(*info, s.crtc->rotation);
    // Only the first successful call records the mode and the screen's size in pixels and
    // millimetres.
    if (!haveOriginal_) {
      // The restore looks for the recorded size; the mode it was shown in is
      // offered first so the same one comes back, not a twin of its size.
      haveOriginal_ = true;
      originalMode_ = s.crtc->mode;
      const int screen = DefaultScreen(dpy_);
      originalScreen_ = {DisplayWidth(dpy_, screen), DisplayHeight(dpy_, screen), DisplayWidthMM(dpy_, screen),
                         DisplayHeightMM(dpy_, screen)};
    }
    return true;
  }

  std::vector<DisplayMode> Modes() override {
    ids_.clear();
    std::vector<DisplayMode> modes;
    Target s;
    if (!Locate(s)) return modes;
    // std::rotate over [begin, i, i+1] moves the recorded mode to the front and keeps the others
    // in order; since the first match wins, a restore picks that very mode.
    std::vector<RRMode> ids(s.output->modes, s.output->modes + s.output->nmode);
    for (size_t i = 0; i < ids.size(); ++i)
      if (ids[i] == originalMode_ && i > 0) std::rotate(ids.begin(), ids.begin() + i, ids.begin() + i + 1);
    for (RRMode id : ids) {
      const XRRModeInfo* info = ModeInfo(s.res.get(), id);
      if (!info) continue;
      // ids_ and the returned list grow together, so an index into the list is an index into ids_;
      // skipped ids are in neither.
      ids_.push_back(id);
      modes.push_back(Describe(*info, s.crtc->rotation));
    }
    return modes;
  }

  bool Test(int index) override {
    Target s;
    // The index must come from the latest Modes(); the output must still offer the mode.
    if (index < 0 || static_cast<size_t>(index) >= ids_.size() || !Locate(s)) return false;
    const XRRModeInfo* info = ModeInfo(s.res.get(), ids_[index]);
    if (!info || !std::count(s.output->modes, s.output->modes + s.output->nmode, ids_[index])) return false;
    int minW = 0, minH = 0, maxW = 0, maxH = 0;
    if (!xrr::GetScreenSizeRange(dpy_, root_, &minW, &minH, &maxW, &maxH)) return false;
    const auto [w, h] = Needed(s, *info);
    // Only the screen's maximum size is checked.
    return w <= maxW && h <= maxH;
  }

  bool Apply(int index) override {
    Target s;
    if (index < 0 || static_cast<size_t>(index) >= ids_.size() || !Locate(s)) return false;
    const RRMode id = ids_[index];
    const XRRModeInfo* info = ModeInfo(s.res.get(), id);
    if (!info) return false;
    const int screen = DefaultScreen(dpy_);
    const ScreenSize before{DisplayWidth(dpy_, screen), DisplayHeight(dpy_, screen), DisplayWidthMM(dpy_, screen),
                            DisplayHeightMM(dpy_, screen)};
    const auto [needW, needH] = Needed(s, *info);
    XErrorTrap trap(dpy_);
    // A CRTC must lie inside the screen: a larger mode grows the screen
    // first, keeping its pixel density.
    bool grew = false;
    // The screen only grows here. Millimetres scale with pixels: 1024 px at 270 mm grown to 1280
    // px becomes 270*1280/1024 = 337 mm; a zero width keeps the old millimetres.
    if (needW > before.w || needH > before.h) {
      const int w = std::max(needW, before.w), h = std::max(needH, before.h);
      xrr::SetScreenSize(dpy_, root_, w, h, before.w ? before.mmW * w / before.w : before.mmW,
                       before.h ? before.mmH * h / before.h : before.mmH);
      if (trap.Failed()) return false;
      grew = true;
    }
    // Position, rotation and outputs of the CRTC stay; only the mode changes.
    const Status st = xrr::SetCrtcConfig(dpy_, s.res.get(), s.crtcId, CurrentTime, s.crtc->x, s.crtc->y, id,
                                       s.crtc->rotation, s.crtc->outputs, s.crtc->noutput);
    if (st != RRSetConfigSuccess || trap.Failed()) {
      // A failed switch undoes the growth so the screen keeps its former size.
      if (grew) xrr::SetScreenSize(dpy_, root_, before.w, before.h, before.mmW, before.mmH);
      return false;
    }
    // Back in the recorded mode, the screen gets back its recorded size.
    if (haveOriginal_ && id == originalMode_ && (before.w != originalScreen_.w || before.h != originalScreen_.h)) {
      xrr::SetScreenSize(dpy_, root_, originalScreen_.w, originalScreen_.h, originalScreen_.mmW, originalScreen_.mmH);
      trap.Failed();  // a screen left larger than its mode loses nothing
    }
    return true;
  }

 private:
  struct ScreenSize {
    int w = 0, h = 0, mmW = 0, mmH = 0;
  };

  // Fetches fresh resources on each call, so changes made by others are seen. Tries the primary
  // output, then every output in order; one is usable when connected with a readable CRTC. s owns
  // what is fetched.
  bool Locate(Target& s) {
    if (!dpy_) return false;
    s.res.reset(xrr::GetScreenResourcesCurrent(dpy_, root_));
    if (!s.res) return false;
    auto usable = [&](RROutput id) {
      OutputInfo o(xrr::GetOutputInfo(dpy_, s.res.get(), id));
      if (!o || o->connection != RR_Connected || o->crtc == 0) return false;
      CrtcInfo c(xrr::GetCrtcInfo(dpy_, s.res.get(), o->crtc));
      if (!c) return false;
      s.crtcId = o->crtc;
      s.output = std::move(o);
      s.crtc = std::move(c);
      return true;
    };
    const RROutput primary = xrr::GetOutputPrimary(dpy_, root_);
    if (primary && usable(primary)) return true;
    for (int i = 0; i < s.res->noutput; ++i)
      if (usable(s.res->outputs[i])) return true;
    return false;
  }

  // nullptr when the id is not among the resources' modes.
  static const XRRModeInfo* ModeInfo(const XRRScreenResources* res, RRMode id) {
    for (int i = 0; i < res->nmode; ++i)
      if (res->modes[i].id == id) return &res->modes[i];
    return nullptr;
  }

  DisplayMode Describe(const XRRModeInfo& m, Rotation r) const {
    const int w = static_cast<int>(m.width), h = static_cast<int>(m.height);
    return Sideways(r) ? DisplayMode{h, w, depth_, RefreshOf(m)} : DisplayMode{w, h, depth_, RefreshOf(m)};
  }

  // The screen extent the CRTC needs at its current place: at x 1920 with a 1280x1024 mode, width
  // 3200.
  static std::pair<int, int> Needed(const Target& s, const XRRModeInfo& m) {
    int w = static_cast<int>(m.width), h = static_cast<int>(m.height);
    if (Sideways(s.crtc->rotation)) std::swap(w, h);
    return {s.crtc->x + w, s.crtc->y + h};
  }

  Display* dpy_ = nullptr;
  Window root_ = 0;
  int depth_ = 0;
  bool haveOriginal_ = false;
  RRMode originalMode_ = 0;
  ScreenSize originalScreen_;
  std::vector<RRMode> ids_;  // the XRandR modes behind the last Modes()
};

std::unique_ptr<DisplayBackend> MakeXRandrBackend() { return std::make_unique<XRandrBackend>(); }

}  // namespace
}  // namespace vl

#else

namespace vl {
namespace {
// A null backend makes every TDisplaySwitch call NotPossible.
std::unique_ptr<DisplayBackend> MakeXRandrBackend() { return nullptr; }
}  // namespace
}  // namespace vl

#endif
