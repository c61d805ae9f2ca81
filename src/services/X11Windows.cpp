// Other programs' windows on X11: the window of a process found by
// _NET_WM_PID among the window manager's clients (or the root's children
// where no window manager runs), its frame from _NET_FRAME_EXTENTS,
// activation and stacking through EWMH messages, keys through XTest and
// files dropped through XDND, all on a display connection of our own.
#include "services/WindowHost.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QString>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "runtime/Ansi.h"

#if VL_HAVE_X11_WINDOWS
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include "platform/XErrorTrap.h"
#include "platform/XExtensions.h"
#endif

namespace vl {
namespace {

// A host that sees no window, and says why.
class NoWindowHost final : public WindowHost {
 public:
  explicit NoWindowHost(const char* why) : why_(why) {}
  AnsiString Unavailable() override { return why_; }
  ForeignWindow MainWindow(int) override { return 0; }
  bool Rect(ForeignWindow, QRect&) override { return false; }
  bool Place(ForeignWindow, const QRect&) override { return false; }
  QRect WorkArea() override { return {}; }
  bool Raise(ForeignWindow) override { return false; }
  bool Lower(ForeignWindow) override { return false; }
  bool AcceptsDrops(ForeignWindow) override { return false; }
  bool Drop(ForeignWindow, const std::vector<std::string>&) override { return false; }
  bool Type(ForeignWindow, const std::vector<KeyStroke>&, AnsiString&) override { return false; }

 private:
  const char* why_;
};

#if VL_HAVE_X11_WINDOWS

using Clock = std::chrono::steady_clock;

// The player's own connection keeps an embedded window in its save-set:
// should the player end without giving the window back (a crash), the
// server returns it to the desktop instead of destroying it with the
// player's window.
void KeepOnPlayerExit(Window w) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->display()) return;
  XAddToSaveSet(x11->display(), w);
  XFlush(x11->display());
}

class X11WindowHost final : public WindowHost {
 public:
  ~X11WindowHost() override { Disconnect(); }

  void Disconnect() override {
    if (dpy_) XCloseDisplay(dpy_);
    dpy_ = nullptr;
    dpyName_.clear();
  }

  AnsiString Unavailable() override {
    if (Dpy()) return {};
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) || !std::getenv("DISPLAY"))
      return "Other programs' windows can be reached only on an X11 display; this session has none (Wayland or no display).";
    return "The X11 display could not be opened.";
  }

  ForeignWindow MainWindow(int pid) override {
    Display* d = Dpy();
    if (!d || pid <= 0) return 0;
    std::vector<Window> list = WindowList(DefaultRootWindow(d), A("_NET_CLIENT_LIST"));
    if (list.empty()) {
      Window root = 0, parent = 0, *kids = nullptr;
      unsigned n = 0;
      if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) {
        for (unsigned i = 0; i < n; ++i) {
          XWindowAttributes a;
          if (XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable && !a.override_redirect)
            list.push_back(kids[i]);
        }
        if (kids) XFree(kids);
      }
    }
    Window best = 0;
    int bestRank = 0;
    for (Window w : list) {
      long p = 0;
      if (!Cardinal(w, A("_NET_WM_PID"), p) || p != pid) continue;
      Window owner = 0;
      if (XGetTransientForHint(d, w, &owner) && owner) continue;  // a window of another window
      const int rank = HasProperty(w, A("XdndAware")) ? 2 : 1;
      if (rank > bestRank) best = w, bestRank = rank;
    }
    return best;
  }

  bool Rect(ForeignWindow w, QRect& outer) override {
    Display* d = Dpy();
    XWindowAttributes a;
    if (!d || !XGetWindowAttributes(d, w, &a)) return false;
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    long f[4] = {0, 0, 0, 0};  // left, right, top, bottom
    Extents(w, f);
    outer = QRect(static_cast<int>(x - f[0]), static_cast<int>(y - f[2]), static_cast<int>(a.width + f[0] + f[1]),
                  static_cast<int>(a.height + f[2] + f[3]));
    return true;
  }

  bool Place(ForeignWindow w, const QRect& outer) override {
    Display* d = Dpy();
    if (!d) return false;
    long f[4] = {0, 0, 0, 0};
    Extents(w, f);
    const int cw = std::max(1, static_cast<int>(outer.width() - f[0] - f[1]));
    const int ch = std::max(1, static_cast<int>(outer.height() - f[2] - f[3]));
    // The frame's top-left goes to the point (the window's gravity is
    // north-west), and the stacking is left alone.
    XSizeHints hints;
    long supplied = 0;
    if (XGetWMNormalHints(d, w, &hints, &supplied)) {
      hints.flags |= USPosition | PWinGravity;
      hints.win_gravity = NorthWestGravity;
      XSetWMNormalHints(d, w, &hints);
    }
    XMoveResizeWindow(d, w, outer.x(), outer.y(), static_cast<unsigned>(cw), static_cast<unsigned>(ch));
    XSync(d, False);
    return true;
  }

  QRect WorkArea() override {
    Display* d = Dpy();
    if (!d) return {};
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    QRect r(0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d)));
    if (XGetWindowProperty(d, DefaultRootWindow(d), A("_NET_WORKAREA"), 0, 4, False, XA_CARDINAL, &type, &format, &n,
                           &after, &data) == Success &&
        data && n >= 4 && format == 32) {
      const long* v = reinterpret_cast<const long*>(data);
      r = QRect(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3]));
    }
    if (data) XFree(data);
    return r;
  }

  bool Raise(ForeignWindow w) override {
    Display* d = Dpy();
    if (!d) return false;
    Message(w, A("_NET_ACTIVE_WINDOW"), 2, CurrentTime, 0);
    XRaiseWindow(d, w);
    XSync(d, False);
    // A window embedded in the player's is no window manager's to activate:
    // it gets the keyboard focus itself (not while its page is hidden).
    const Window parent = ParentOf(w);
    const std::vector<Window> managed = WindowList(DefaultRootWindow(d), A("_NET_CLIENT_LIST"));
    if (parent && parent != DefaultRootWindow(d) && std::find(managed.begin(), managed.end(), w) == managed.end()) {
      XErrorTrap trap(d);
      XSetInputFocus(d, w, RevertToParent, CurrentTime);
    }
    return true;
  }

  bool Lower(ForeignWindow w) override {
    Display* d = Dpy();
    if (!d) return false;
    Message(w, A("_NET_RESTACK_WINDOW"), 2, 0, Below);
    XLowerWindow(d, w);
    XSync(d, False);
    return true;
  }

  bool Embed(ForeignWindow w, uint64_t parent, const QRect& place) override {
    Display* d = Dpy();
    if (!d || !w || !parent) return false;
    XErrorTrap trap(d);
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return false;
    // The window manager lets a withdrawn window go (it takes it out of its
    // frame, back under the root); only then is the window ours to move.
    XWithdrawWindow(d, w, DefaultScreen(d));
    XSync(d, False);
    const Window root = DefaultRootWindow(d);
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < deadline && !trap.Failed()) {
      const std::vector<Window> managed = WindowList(root, A("_NET_CLIENT_LIST"));
      if (ParentOf(w) == root && std::find(managed.begin(), managed.end(), w) == managed.end()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XReparentWindow(d, w, static_cast<Window>(parent), place.x(), place.y());
    XMoveResizeWindow(d, w, place.x(), place.y(), static_cast<unsigned>(std::max(1, place.width())),
                      static_cast<unsigned>(std::max(1, place.height())));
    XMapWindow(d, w);
    if (trap.Failed() || ParentOf(w) != static_cast<Window>(parent)) return false;
    KeepOnPlayerExit(w);
    return true;
  }

  bool PlaceInside(ForeignWindow w, const QRect& place) override {
    Display* d = Dpy();
    if (!d || !w) return false;
    XErrorTrap trap(d);
    XMoveResizeWindow(d, w, place.x(), place.y(), static_cast<unsigned>(std::max(1, place.width())),
                      static_cast<unsigned>(std::max(1, place.height())));
    return !trap.Failed();
  }

  void Release(ForeignWindow w) override {
    Display* d = Dpy();
    if (!d || !w) return;
    XErrorTrap trap(d);
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return;
    int x = 0, y = 0;
    Window child = 0;
    const Window root = DefaultRootWindow(d);
    XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child);
    // Under the root again, mapped: the window manager takes it as a new
    // top-level window where it stood.
    XReparentWindow(d, w, root, x, y);
    XMapWindow(d, w);
  }

  bool AcceptsDrops(ForeignWindow w) override { return Dpy() && HasProperty(w, A("XdndAware")); }

  bool Drop(ForeignWindow w, const std::vector<std::string>& paths) override {
    Display* d = Dpy();
    if (!d || paths.empty()) return false;
    long version = 5;
    if (Cardinal(w, A("XdndAware"), version, XA_ATOM)) version = std::min<long>(version, 5);
    QByteArray uris;
    for (const std::string& p : paths) uris += QUrl::fromLocalFile(QString::fromStdString(p)).toEncoded() + "\r\n";
    const Window src = XCreateSimpleWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, 0);
    const Atom sel = A("XdndSelection"), uriList = A("text/uri-list");
    XSetSelectionOwner(d, sel, src, CurrentTime);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    SourceMessage(w, A("XdndEnter"), src, version << 24, static_cast<long>(uriList), 0, 0);
    SourceMessage(w, A("XdndPosition"), src, 0, (static_cast<long>(x) << 16) | (y & 0xFFFF), CurrentTime,
                  static_cast<long>(A("XdndActionCopy")));
    XFlush(d);
    bool accepted = false, dropped = false, finished = false;
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    while (!finished && Clock::now() < deadline) {
      if (!XPending(d)) {
        pollfd pfd{ConnectionNumber(d), POLLIN, 0};
        ::poll(&pfd, 1, 20);
        continue;
      }
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == ClientMessage && e.xclient.message_type == A("XdndStatus")) {
        if (dropped) continue;
        accepted = e.xclient.data.l[1] & 1;
        if (!accepted) break;
        SourceMessage(w, A("XdndDrop"), src, 0, CurrentTime, 0, 0);
        XFlush(d);
        dropped = true;
      } else if (e.type == ClientMessage && e.xclient.message_type == A("XdndFinished")) {
        finished = true;
      } else if (e.type == SelectionRequest && e.xselectionrequest.selection == sel) {
        const XSelectionRequestEvent& r = e.xselectionrequest;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.time = r.time;
        reply.xselection.property = 0;
        if (r.target == uriList || r.target == A("TARGETS")) {
          const Atom prop = r.property ? r.property : r.target;
          if (r.target == uriList) {
            XChangeProperty(d, r.requestor, prop, uriList, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(uris.constData()), static_cast<int>(uris.size()));
          } else {
            const Atom targets[] = {uriList};
            XChangeProperty(d, r.requestor, prop, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(targets), 1);
          }
          reply.xselection.property = prop;
        }
        XSendEvent(d, r.requestor, False, 0, &reply);
        XFlush(d);
      }
    }
    if (!dropped) SourceMessage(w, A("XdndLeave"), src, 0, 0, 0, 0);
    XDestroyWindow(d, src);
    XSync(d, False);
    return dropped;
  }

  bool Type(ForeignWindow w, const std::vector<KeyStroke>& strokes, AnsiString& bad) override {
    Display* d = Dpy();
    if (!d) return false;
    Raise(w);
    // The keys go where the focus is: wait for it to reach the window.
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (!FocusWithin(w) && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    bool alt = false;
    AnsiString digits;
    for (const KeyStroke& s : strokes) {
      if (s.vk == kVkMenu) {
        // Alt and keypad digits are a character code on Windows; here the
        // character itself is typed.
        if (!s.down && !digits.empty()) {
          const int code = std::atoi(digits.c_str());
          digits.clear();
          if (alt) Fake(XK_Alt_L, false);
          alt = false;
          if (code > 0 && code < 256 && !TypeChar(static_cast<unsigned char>(code), bad)) return false;
          continue;
        }
        alt = s.down;
        Fake(XK_Alt_L, s.down);
        continue;
      }
      if (alt && s.vk >= 96 && s.vk <= 105) {
        if (s.down) digits.push_back(static_cast<char>('0' + s.vk - 96));
        continue;
      }
      if (s.vk == kVkShift) {
        Fake(XK_Shift_L, s.down);
        continue;
      }
      if (s.vk == kVkControl) {
        Fake(XK_Control_L, s.down);
        continue;
      }
      if (s.vk == 0) {
        if (s.down && !TypeChar(s.ch, bad)) return false;
        continue;
      }
      const KeySym ks = KeySymOf(s.vk);
      if (ks) Fake(ks, s.down);
    }
    XSync(d, False);
    return true;
  }

 private:
  Display* Dpy() {
    const char* name = std::getenv("DISPLAY");
    const std::string want = name ? name : "";
    if (dpy_ && want == dpyName_) return dpy_;
    if (dpy_) XCloseDisplay(dpy_);
    dpy_ = nullptr;
    dpyName_ = want;
    if (want.empty() || QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return nullptr;
    dpy_ = XOpenDisplay(want.c_str());
    int ev = 0, err = 0, major = 0, minor = 0;
    if (dpy_ && !xtest::QueryExtension(dpy_, &ev, &err, &major, &minor)) {
      XCloseDisplay(dpy_);
      dpy_ = nullptr;
    }
    return dpy_;
  }

  Atom A(const char* name) { return XInternAtom(dpy_, name, False); }

  Window ParentOf(Window w) {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy_, w, &root, &parent, &kids, &n)) return 0;
    if (kids) XFree(kids);
    return parent;
  }

  std::vector<Window> WindowList(Window w, Atom prop) {
    std::vector<Window> out;
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy_, w, prop, 0, 4096, False, XA_WINDOW, &type, &format, &n, &after, &data) == Success &&
        data && format == 32) {
      const long* v = reinterpret_cast<const long*>(data);
      for (unsigned long i = 0; i < n; ++i) out.push_back(static_cast<Window>(v[i]));
    }
    if (data) XFree(data);
    return out;
  }

  bool Cardinal(Window w, Atom prop, long& value, Atom kind = XA_CARDINAL) {
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    bool ok = XGetWindowProperty(dpy_, w, prop, 0, 1, False, kind, &type, &format, &n, &after, &data) == Success &&
              data && n >= 1 && format == 32;
    if (ok) value = *reinterpret_cast<const long*>(data);
    if (data) XFree(data);
    return ok;
  }

  bool HasProperty(Window w, Atom prop) {
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    const bool ok = XGetWindowProperty(dpy_, w, prop, 0, 1, False, AnyPropertyType, &type, &format, &n, &after,
                                       &data) == Success && type != 0;
    if (data) XFree(data);
    return ok;
  }

  void Extents(Window w, long f[4]) {
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy_, w, A("_NET_FRAME_EXTENTS"), 0, 4, False, XA_CARDINAL, &type, &format, &n, &after,
                           &data) == Success &&
        data && n == 4 && format == 32)
      std::memcpy(f, data, 4 * sizeof(long));
    if (data) XFree(data);
  }

  void Message(Window w, Atom type, long l0, long l1, long l2) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    XSendEvent(dpy_, DefaultRootWindow(dpy_), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  }

  void SourceMessage(Window to, Atom type, Window src, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = to;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(src);
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(dpy_, to, False, NoEventMask, &e);
  }

  bool FocusWithin(Window w) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy_, &focus, &revert);
    for (int depth = 0; focus && focus != PointerRoot && depth < 32; ++depth) {
      if (focus == w) return true;
      Window root = 0, parent = 0, *kids = nullptr;
      unsigned n = 0;
      if (!XQueryTree(dpy_, focus, &root, &parent, &kids, &n)) return false;
      if (kids) XFree(kids);
      if (parent == root) break;
      focus = parent;
    }
    // A focus inside the window (its own child, as Qt's focus proxy).
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    bool inside = false;
    XGetInputFocus(dpy_, &focus, &revert);
    if (XQueryTree(dpy_, w, &root, &parent, &kids, &n)) {
      for (unsigned i = 0; i < n; ++i) inside = inside || kids[i] == focus;
      if (kids) XFree(kids);
    }
    return inside;
  }

  void Fake(KeySym ks, bool down) {
    const KeyCode kc = XKeysymToKeycode(dpy_, ks);
    if (kc) xtest::FakeKeyEvent(dpy_, kc, down, CurrentTime);
  }

  bool TypeChar(unsigned char ch, AnsiString& bad) {
    KeySym ks = ch;
    if (ch >= 0x80) {
      const QString u = AnsiToQString(std::string_view(reinterpret_cast<const char*>(&ch), 1));
      const uint c = u.isEmpty() ? 0 : u.at(0).unicode();
      ks = c >= 0xA0 && c <= 0xFF ? c : 0x1000000 | c;
    }
    const KeyCode kc = XKeysymToKeycode(dpy_, ks);
    if (!kc) {
      bad = AnsiString(1, static_cast<char>(ch));
      return false;
    }
    const bool shift = XkbKeycodeToKeysym(dpy_, kc, 0, 0) != ks && XkbKeycodeToKeysym(dpy_, kc, 0, 1) == ks;
    if (shift) Fake(XK_Shift_L, true);
    xtest::FakeKeyEvent(dpy_, kc, True, CurrentTime);
    xtest::FakeKeyEvent(dpy_, kc, False, CurrentTime);
    if (shift) Fake(XK_Shift_L, false);
    return true;
  }

  static KeySym KeySymOf(int vk) {
    switch (vk) {
      case 8: return XK_BackSpace;
      case 3: return XK_Break;
      case 20: return XK_Caps_Lock;
      case 12: return XK_Clear;
      case 46: return XK_Delete;
      case 40: return XK_Down;
      case 35: return XK_End;
      case 13: return XK_Return;
      case 27: return XK_Escape;
      case 47: return XK_Help;
      case 36: return XK_Home;
      case 45: return XK_Insert;
      case 37: return XK_Left;
      case 144: return XK_Num_Lock;
      case 34: return XK_Next;
      case 33: return XK_Prior;
      case 42: return XK_Print;
      case 39: return XK_Right;
      case 145: return XK_Scroll_Lock;
      case 9: return XK_Tab;
      case 38: return XK_Up;
      default: break;
    }
    if (vk >= 112 && vk <= 127) return XK_F1 + (vk - 112);
    if (vk >= 96 && vk <= 105) return XK_KP_0 + (vk - 96);
    return 0;
  }

  Display* dpy_ = nullptr;
  std::string dpyName_;
};

#endif

}  // namespace

WindowHost& Machine::Windows() {
  // Until the program installs the machine's host: no other program's
  // window is seen or touched.
  static NoWindowHost headless("Other programs' windows are not reached in this run.");
  WindowHost* h = Find(&MachineParts::windows);
  return h ? *h : headless;
}

WindowHost& MachineWindows() {
#if VL_HAVE_X11_WINDOWS
  static X11WindowHost x11;
#else
  static NoWindowHost x11("Other programs' windows need X11 and XTest, which this build was made without.");
#endif
  return x11;
}


}  // namespace vl
