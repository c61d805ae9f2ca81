// The built player on an Xvfb screen of the test's own with openbox: a zoomed
// window, a full-screen page scaled to a large screen between black bands,
// popups the window manager leaves where the publication puts them, and
// clicks and the pointer in page coordinates under a scale. The window tree
// is read with xwininfo, the pixels from the server's screen file, and the
// test clicks and reads the pointer through XTest.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

#include <QColor>
#include <QLibraryInfo>
#include <vector>

#include <QImage>

#include "support/ChildProcess.h"
#include "support/PrintedPdf.h"  // RunCommand
#include "support/PrivateAudio.h"
#include "support/TestSupport.h"

#if defined(VELLION_PATH) && defined(VLPACK_PATH) && defined(VL_TEST_XTEST)
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace fs = std::filesystem;

namespace {

struct WinInfo {
  bool exists = false;
  unsigned long id = 0, parent = 0, root = 0;
  int x = 0, y = 0, w = 0, h = 0;
  bool viewable = false, overrideRedirect = false;
};

constexpr uint32_t kRed = 0xFF0000, kBlack = 0x000000;

class BigScreen : public ::testing::Test {
 protected:
  // Xvfb with a screen of `size` (WxH), openbox on it.
  bool StartScreen(const std::string& size) {
    for (const char* program : {"Xvfb", "openbox", "xwininfo"})
      if (!vltest::HaveProgram(program)) {
        missing_ = program;
        return false;
      }
    display_ = std::make_unique<vltest::PrivateDisplay>(dir.path(), size + "x24");
    if (!display_->Ready()) return false;
    xDisplay_ = display_->Display();
    wm_ = std::make_unique<vltest::ChildProcess>(std::vector<std::string>{"openbox", "--sm-disable"},
                                                 std::map<std::string, std::string>{{"DISPLAY", display_->Display()}},
                                                 (dir / "openbox.txt").string());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    log_ = (dir / "log.txt").string();
    return true;
  }
  // weston's headless compositor (drawing with pixman, so that it can be
  // photographed) with XWayland, on a socket of the test's own.
  bool StartWeston() {
    for (const char* program : {"weston", "Xwayland", "weston-screenshooter", "xwininfo"})
      if (!vltest::HaveProgram(program)) {
        missing_ = program;
        return false;
      }
    const fs::path plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString();
    if (!fs::exists(plugins / "platforms" / "libqwayland-generic.so")) {
      missing_ = "Qt's Wayland platform (qt6-wayland)";
      return false;
    }
    runtimeDir_ = (dir / "xdg").string();
    fs::create_directories(runtimeDir_);
    fs::permissions(runtimeDir_, fs::perms::owner_all, fs::perm_options::replace);
    socket_ = "vl-test-" + std::to_string(::getpid());
    const std::string out = (dir / "weston.txt").string();
    wm_ = std::make_unique<vltest::ChildProcess>(
        std::vector<std::string>{"weston", "--backend=headless-backend.so", "--use-pixman", "--xwayland",
                                 "--idle-time=0", "--debug", "--width=1280", "--height=800", "--socket=" + socket_},
        std::map<std::string, std::string>{{"XDG_RUNTIME_DIR", runtimeDir_}, {"WAYLAND_DISPLAY", ""}, {"DISPLAY", ""}},
        out);
    std::smatch m;
    const bool up = vltest::WaitFor(
        [&] {
          const std::string log = vltest::ReadFileBytes(out);
          if (!std::regex_search(log, m, std::regex(R"(xserver listening on display (:\d+))"))) return false;
          xDisplay_ = m[1];
          return fs::exists(fs::path(runtimeDir_) / socket_);
        },
        10000);
    log_ = (dir / "log.txt").string();
    return up;
  }
  std::map<std::string, std::string> WaylandEnv(bool withX) {
    return {{"XDG_RUNTIME_DIR", runtimeDir_}, {"WAYLAND_DISPLAY", socket_}, {"DISPLAY", withX ? xDisplay_ : ""},
            {"QT_QPA_PLATFORM", ""}};
  }
  // The compositor's picture of its screen.
  QImage Screenshot() {
    const fs::path shots = dir / "shots";
    fs::remove_all(shots);
    fs::create_directories(shots);
    Run("cd '" + shots.string() + "' && XDG_RUNTIME_DIR='" + runtimeDir_ + "' WAYLAND_DISPLAY=" + socket_ +
        " timeout 10 weston-screenshooter");
    for (const auto& e : fs::directory_iterator(shots)) return QImage(QString::fromStdString(e.path().string()));
    return {};
  }

  void TearDown() override {
    player_.reset();
    if (x_) XCloseDisplay(x_);
  }

  // Packs RUNTIME.PUB (@LOG@ replaced) and plays it with `options`.
  void Play(std::string pub, const std::vector<std::string>& options,
            std::map<std::string, std::string> env = {}) {
    for (size_t at; (at = pub.find("@LOG@")) != std::string::npos;) pub.replace(at, 5, log_);
    for (size_t at; (at = pub.find("@DIR@")) != std::string::npos;) pub.replace(at, 5, dir.path().string());
    fs::create_directories(dir / "pub");
    vltest::WriteFileBytes(dir / "pub" / "RUNTIME.PUB", pub);
    const std::string pkg = (dir / "big.pkg").string();
    vltest::ChildProcess pack({VLPACK_PATH, "build", "-o", pkg, (dir / "pub").string()}, {},
                              (dir / "vlpack.txt").string());
    ASSERT_EQ(pack.Wait(std::chrono::seconds(30)), 0) << vltest::ReadFileBytes(dir / "vlpack.txt");
    std::vector<std::string> argv{VELLION_PATH};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(pkg);
    // No QT_QPA_PLATFORM: the player chooses xcb itself, DISPLAY being set.
    if (env.empty()) env = {{"DISPLAY", xDisplay_}, {"QT_QPA_PLATFORM", ""}};
    player_ = std::make_unique<vltest::ChildProcess>(argv, env, (dir / "vellion.txt").string());
  }

  // Whether the log has the line `line`, waited for.
  bool Logged(const std::string& line, int ms = 15000) {
    return vltest::WaitFor(
        [&] {
          std::string log = vltest::ReadFileBytes(log_);
          for (size_t at; (at = log.find('\r')) != std::string::npos;) log.erase(at, 1);
          return ("\n" + log + "\n").find("\n" + line + "\n") != std::string::npos;
        },
        ms);
  }
  std::string Output() { return vltest::ReadFileBytes(dir / "vellion.txt") + vltest::ReadFileBytes(log_); }

  static std::string Run(const std::string& command) {
    std::string out;
    vltest::RunCommand(command, &out);
    return out;
  }

  WinInfo Info(const std::string& what) {
    WinInfo i;
    std::string out = Run("xwininfo -display " + xDisplay_ + " -tree " + what);
    std::smatch m;
    if (!std::regex_search(out, m, std::regex(R"(Window id: (0x[0-9a-f]+))"))) return i;
    i.exists = true;
    i.id = std::stoul(m[1], nullptr, 16);
    if (std::regex_search(out, m, std::regex(R"(Root window id: (0x[0-9a-f]+))")))
      i.root = std::stoul(m[1], nullptr, 16);
    if (std::regex_search(out, m, std::regex(R"(Parent window id: (0x[0-9a-f]+))")))
      i.parent = std::stoul(m[1], nullptr, 16);
    out = Run("xwininfo -display " + xDisplay_ + " -id " + std::to_string(i.id));
    auto number = [&](const char* label) {
      return std::regex_search(out, m, std::regex(std::string(label) + R"(:\s+(-?\d+))")) ? std::stoi(m[1]) : 0;
    };
    i.x = number("Absolute upper-left X");
    i.y = number("Absolute upper-left Y");
    i.w = number("Width");
    i.h = number("Height");
    i.viewable = out.find("Map State: IsViewable") != std::string::npos;
    i.overrideRedirect = out.find("Override Redirect State: yes") != std::string::npos;
    return i;
  }
  WinInfo Named(const std::string& name) { return Info("-name " + name); }

  // The root's children, bottom to top.
  std::vector<unsigned long> Stack() {
    std::vector<unsigned long> ids;
    const std::string out = Run("xwininfo -display " + xDisplay_ + " -root -children");
    std::regex id(R"(^\s+(0x[0-9a-f]+) )", std::regex::multiline);
    for (auto it = std::sregex_iterator(out.begin(), out.end(), id); it != std::sregex_iterator(); ++it)
      ids.push_back(std::stoul((*it)[1], nullptr, 16));
    return ids;
  }
  // A shown override-redirect window of at least 20x10 (a popup).
  WinInfo Popup() {
    WinInfo found;
    vltest::WaitFor(
        [&] {
          for (unsigned long id : Stack()) {
            const WinInfo w = Info("-id " + std::to_string(id));
            if (w.viewable && w.overrideRedirect && w.w >= 20 && w.h >= 10) {
              found = w;
              return true;
            }
          }
          return false;
        },
        8000);
    return found;
  }

  uint32_t Pixel(int x, int y) {
    int w = 0, h = 0;
    std::vector<uint32_t> rgb;
    if (!vltest::ReadScreen(display_->ScreenFile(), w, h, rgb) || x < 0 || y < 0 || x >= w || y >= h) return 0xDEAD;
    return rgb[static_cast<size_t>(y) * w + x] & 0xFFFFFF;
  }
  bool PixelBecomes(int x, int y, uint32_t rgb) {
    return vltest::WaitFor([&] { return Pixel(x, y) == rgb; }, 8000);
  }

  Display* X() {
    if (!x_) x_ = XOpenDisplay(display_->Display().c_str());
    return x_;
  }
  void Click(int x, int y) {
    XTestFakeMotionEvent(X(), -1, x, y, CurrentTime);
    XTestFakeButtonEvent(X(), 1, True, CurrentTime);
    XTestFakeButtonEvent(X(), 1, False, CurrentTime);
    XFlush(X());
  }
  std::pair<int, int> Pointer() {
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(X(), DefaultRootWindow(X()), &root, &child, &rx, &ry, &wx, &wy, &mask);
    return {rx, ry};
  }

  vltest::TempDir dir;
  std::string log_, missing_, xDisplay_, runtimeDir_, socket_;
  std::unique_ptr<vltest::PrivateDisplay> display_;
  std::unique_ptr<vltest::ChildProcess> player_;

 private:
  std::unique_ptr<vltest::ChildProcess> wm_;
  Display* x_ = nullptr;
};

#define START_SCREEN(size)                                                                      \
  do {                                                                                          \
    if (!StartScreen(size)) {                                                                   \
      if (!missing_.empty()) GTEST_SKIP() << missing_ << " is not installed (xvfb, openbox, x11-utils)"; \
      FAIL() << "Xvfb did not start";                                                           \
    }                                                                                           \
  } while (0)

// A 320x240 page with a text window at the page's 110,5 (150x50): a red
// rectangle at 20,30 (80x40) and, at 200,150 (80x40),
// a button that logs where the mouse is in page coordinates, moves the
// pointer to the page's 100,50 and shows a sticky note at the page's 10,10.
const char kZoomPub[] =
    "Title=ZoomTest\r\nScreenWidth=320\r\nScreenHeight=240\r\nShowErrors=No\r\n"
    "StartupAction=TextWindow \"Texts\" \"110\" \"5\" \"150\" \"50\" \"@DIR@/t.txt\" \"\"\xB6"
    "FileWrite \"@LOG@\" \"APPEND\" \"ready\"\r\nMASTERPAGE\r\nNEWPAGE=One\r\n"
    "ObjectType=5\r\nName=R\r\nX=20\r\nY=30\r\nW=80\r\nH=40\r\nLineWidth=0\r\nFillColor=255\r\n"
    "ObjectType=3\r\nName=B\r\nX=200\r\nY=150\r\nW=80\r\nH=40\r\nText=B\r\n"
    "ObjAction=GetMousePos \"mx\" \"my\"\xB6"
    "FileWrite \"@LOG@\" \"APPEND\" \"clicked [mx] [my] [PubWidth]\"\xB6"
    "SetMousePos \"100\" \"50\"\xB6" "Delay \"300\"\xB6" "GetMousePos \"nx\" \"ny\"\xB6"
    "FileWrite \"@LOG@\" \"APPEND\" \"moved [nx] [ny]\"\xB6"
    "StickyNote \"10\" \"10\" \"Note\" \"6000\"\r\n";

// --zoom 2: the window, the page's pixels, a click and the pointer are all
// twice the page's; the publication reads its own coordinates; the popup is
// where it was put (scaled), and the window manager left it alone.
TEST_F(BigScreen, ZoomTwoScalesWindowPixelsClicksAndPopups) {
  START_SCREEN("1024x768");
  vltest::WriteFileBytes(dir / "t.txt", "Some text\r\n");
  Play(kZoomPub, {"--zoom", "2"});
  ASSERT_TRUE(Logged("ready")) << Output();
  WinInfo win;
  ASSERT_TRUE(vltest::WaitFor([&] { return (win = Named("ZoomTest")).viewable; }, 8000)) << Output();
  EXPECT_EQ(win.w, 640);
  EXPECT_EQ(win.h, 480);
  // The rectangle covers 40..200 x 60..140 of the window.
  EXPECT_TRUE(PixelBecomes(win.x + 120, win.y + 100, kRed)) << std::hex << Pixel(win.x + 120, win.y + 100);
  EXPECT_EQ(Pixel(win.x + 196, win.y + 136), kRed);
  EXPECT_NE(Pixel(win.x + 206, win.y + 100), kRed);
  EXPECT_NE(Pixel(win.x + 120, win.y + 146), kRed);

  // The text window keeps its frame, which the window manager put where the
  // player asked: the page's 110,5 is 220,10 on the device.
  const WinInfo text = Named("Texts");
  ASSERT_TRUE(text.viewable) << Output();
  EXPECT_NE(text.parent, text.root);
  EXPECT_EQ(text.w, 300);
  EXPECT_EQ(text.h, 100);
  EXPECT_TRUE(text.x - win.x >= 219 && text.x - win.x <= 230 && text.y - win.y >= 9 && text.y - win.y <= 50)
      << text.x - win.x << "," << text.y - win.y;

  // The page's 240,170 is the screen's window + 480,340.
  Click(win.x + 480, win.y + 340);
  ASSERT_TRUE(Logged("clicked 240 170 320")) << Output();
  ASSERT_TRUE(Logged("moved 100 50")) << Output();
  // The window's place is kept in the page's pixels: at an odd place on
  // the screen, a pixel of rounding.
  const auto [px, py] = Pointer();
  EXPECT_NEAR(px, win.x + 200, 1);
  EXPECT_NEAR(py, win.y + 100, 1);

  const WinInfo note = Popup();
  ASSERT_TRUE(note.exists) << Output();
  EXPECT_EQ(note.parent, note.root);  // not framed by the window manager
  // The note's 10,10 is in the page.
  EXPECT_NEAR(note.x, win.x + 20, 1);
  EXPECT_NEAR(note.y, win.y + 20, 1);
}

// --zoom fit: 320x240 on 1024x768 is 2.75 times (704 / 240 = 2.93 for the
// height with the frame's allowance, in quarters).
TEST_F(BigScreen, ZoomFitTakesTheLargestFactorThatFits) {
  START_SCREEN("1024x768");
  Play(kZoomPub, {"--zoom", "fit"});
  ASSERT_TRUE(Logged("ready")) << Output();
  WinInfo win;
  ASSERT_TRUE(vltest::WaitFor([&] { return (win = Named("ZoomTest")).viewable; }, 8000)) << Output();
  EXPECT_NEAR(win.w, 880, 1);
  EXPECT_NEAR(win.h, 660, 1);
  // The rectangle's middle (60,50) at 165,137.5.
  EXPECT_TRUE(PixelBecomes(win.x + 165, win.y + 137, kRed)) << std::hex << Pixel(win.x + 165, win.y + 137);
  EXPECT_TRUE(win.x + win.w <= 1024 && win.y + win.h <= 768) << win.x << "," << win.y;
}

// A full-screen 640x480 page on 1920x1080 fills 1440x1080 between black bands
// of 240; a balloon and then an alert box show above it.
TEST_F(BigScreen, FullScreenPageFillsTheScreenWithPopupAndDialogAbove) {
  START_SCREEN("1920x1080");
  Play("Title=FullTest\r\nScreenWidth=640\r\nScreenHeight=480\r\nWindowStyle=1\r\nBkndColor=65280\r\nShowErrors=No\r\n"
       "StartupAction=FileWrite \"@LOG@\" \"APPEND\" \"ready\"\xB6" "Delay \"1500\"\xB6"
       "Balloon \"A balloon above the page\" \"320\" \"240\" \"5000\"\xB6"
       "FileWrite \"@LOG@\" \"APPEND\" \"alert\"\xB6" "AlertBox \"Alert\" \"A dialog above the page\"\r\n"
       "MASTERPAGE\r\nNEWPAGE=One\r\n"
       "ObjectType=5\r\nName=R\r\nX=0\r\nY=0\r\nW=640\r\nH=480\r\nLineWidth=0\r\nFillColor=255\r\n",
       {});
  ASSERT_TRUE(Logged("ready")) << Output();
  WinInfo win;
  ASSERT_TRUE(vltest::WaitFor([&] { return (win = Named("FullTest")).viewable && win.w == 1920; }, 8000))
      << win.w << "x" << win.h << "\n" << Output();
  EXPECT_EQ(win.h, 1080);
  // The page: 240..1680 by 0..1080 (to a pixel: the fractional scale rounds).
  for (auto [x, y] : {std::pair{243, 3}, {1676, 3}, {243, 1076}, {1676, 1076}, {960, 800}})
    EXPECT_TRUE(PixelBecomes(x, y, kRed)) << x << "," << y << ": " << std::hex << Pixel(x, y);
  // The bands are black, not the publication's background colour.
  for (auto [x, y] : {std::pair{5, 540}, {236, 540}, {1684, 540}, {1915, 5}})
    EXPECT_EQ(Pixel(x, y), kBlack) << x << "," << y;

  // The balloon: a popup the window manager does not frame, shown above the
  // page, its stem at the page's 320,240 (the screen's 960,540).
  const WinInfo balloon = Popup();
  ASSERT_TRUE(balloon.exists) << Output();
  EXPECT_EQ(balloon.parent, balloon.root);
  EXPECT_NEAR(balloon.x + balloon.w / 2, 960, 4);
  EXPECT_NEAR(balloon.y + balloon.h, 540, 4);
  EXPECT_NE(Pixel(balloon.x + balloon.w / 2, balloon.y + balloon.h / 3), kRed);

  // The dialog after it, above the full-screen window.
  ASSERT_TRUE(Logged("alert")) << Output();
  WinInfo alert;
  ASSERT_TRUE(vltest::WaitFor([&] { return (alert = Named("Alert")).viewable; }, 8000)) << Output();
  // Seen on the screen: the dialog's pixels, not the page's, where it is.
  EXPECT_TRUE(alert.w > 100 && alert.h > 50) << alert.w << "x" << alert.h;
  for (auto [x, y] : {std::pair{alert.x + alert.w / 2, alert.y + alert.h / 2}, {alert.x + 10, alert.y + alert.h - 10}})
    EXPECT_TRUE(vltest::WaitFor([&] { return Pixel(x, y) != kRed; }, 5000)) << x << "," << y;
}

// Headless, the run draws at the page's size and --zoom scales only the
// screenshot it leaves: whole factors pixel for pixel.
TEST(BigScreenHeadless, ZoomScalesTheScreenshot) {
  vltest::TempDir dir;
  fs::create_directories(dir / "pub");
  std::string pub = kZoomPub;
  const std::string log = (dir / "log.txt").string();
  for (size_t at; (at = pub.find("@LOG@")) != std::string::npos;) pub.replace(at, 5, log);
  for (size_t at; (at = pub.find("@DIR@")) != std::string::npos;) pub.replace(at, 5, dir.path().string());
  vltest::WriteFileBytes(dir / "t.txt", "Some text\r\n");
  vltest::WriteFileBytes(dir / "pub" / "RUNTIME.PUB", pub);
  vltest::WriteFileBytes(dir / "input.txt", "wait 500\nclose\n");
  const std::string pkg = (dir / "z.pkg").string();
  vltest::ChildProcess pack({VLPACK_PATH, "build", "-o", pkg, (dir / "pub").string()}, {},
                            (dir / "vlpack.txt").string());
  ASSERT_EQ(pack.Wait(std::chrono::seconds(30)), 0) << vltest::ReadFileBytes(dir / "vlpack.txt");
  for (const char* zoom : {"1", "2"}) {
    const std::string shot = (dir / (std::string("shot") + zoom + ".png")).string();
    vltest::ChildProcess player({VELLION_PATH, "--headless", "--zoom", zoom, "--script", (dir / "input.txt").string(),
                                 "--screenshot", shot, pkg},
                                {}, (dir / "vellion.txt").string());
    ASSERT_EQ(player.Wait(std::chrono::seconds(60)), 0) << vltest::ReadFileBytes(dir / "vellion.txt");
  }
  const QImage one(QString::fromStdString((dir / "shot1.png").string()));
  const QImage two(QString::fromStdString((dir / "shot2.png").string()));
  ASSERT_EQ(one.size(), QSize(320, 240));
  ASSERT_EQ(two.size(), QSize(640, 480));
  for (auto [x, y] : {std::pair{25, 35}, {99, 69}, {100, 70}, {250, 170}})
    EXPECT_EQ(two.pixel(2 * x + 1, 2 * y + 1), one.pixel(x, y)) << x << "," << y;
  EXPECT_EQ(one.pixel(60, 50) & 0xFFFFFF, kRed);
}

#define START_WESTON()                                                                   \
  do {                                                                                   \
    if (!StartWeston()) {                                                                \
      if (!missing_.empty()) GTEST_SKIP() << missing_ << " is not installed (weston, xwayland, qt6-wayland)"; \
      FAIL() << "weston did not start: " << vltest::ReadFileBytes(dir / "weston.txt");   \
    }                                                                                    \
  } while (0)

// A 640x480 page, full screen, red; a sticky note at the page's 10,10.
const char kNotePub[] =
    "Title=WestonTest\r\nScreenWidth=640\r\nScreenHeight=480\r\nWindowStyle=@STYLE@\r\nShowErrors=No\r\n"
    "StartupAction=FileWrite \"@LOG@\" \"APPEND\" \"ready\"\xB6" "Delay \"1000\"\xB6"
    "FileWrite \"@LOG@\" \"APPEND\" \"note\"\xB6" "StickyNote \"10\" \"10\" \"Note above\" \"8000\"\r\n"
    "MASTERPAGE\r\nNEWPAGE=One\r\n"
    "ObjectType=5\r\nName=R\r\nX=0\r\nY=0\r\nW=640\r\nH=480\r\nLineWidth=0\r\nFillColor=255\r\n";

std::string NotePub(int style) {
  std::string pub = kNotePub;
  pub.replace(pub.find("@STYLE@"), 7, std::to_string(style));
  return pub;
}

// With both a Wayland and an X display the player goes through XWayland:
// its window is an X window there, the note is not placed by the window
// manager and sits at the page's 10,10, and nothing is said on stderr.
TEST_F(BigScreen, WestonWithBothDisplaysPlaysThroughXWayland) {
  START_WESTON();
  Play(NotePub(0), {}, WaylandEnv(true));
  ASSERT_TRUE(Logged("ready")) << Output();
  WinInfo win;
  ASSERT_TRUE(vltest::WaitFor([&] { return (win = Named("WestonTest")).viewable; }, 8000)) << Output();
  EXPECT_EQ(win.w, 640);
  EXPECT_EQ(win.h, 480);
  ASSERT_TRUE(Logged("note")) << Output();
  const WinInfo note = Popup();
  ASSERT_TRUE(note.exists) << Output();
  EXPECT_EQ(note.x - win.x, 10);
  EXPECT_EQ(note.y - win.y, 10);
  EXPECT_EQ(vltest::ReadFileBytes(dir / "vellion.txt").find("Wayland session"), std::string::npos);
}

// On Wayland alone the player says what the compositor does not honour; the
// full-screen page fills the 1280x800 screen (640x480 scaled by 5/3 to
// 1067x800, from 107) and its note, a popup surface of the main window, is
// above it at the page's 10,10.
TEST_F(BigScreen, WestonWaylandOnlyFillsTheScreenAndKeepsPopupsAbove) {
  START_WESTON();
  Play(NotePub(1), {}, WaylandEnv(false));
  ASSERT_TRUE(Logged("note")) << Output();
  EXPECT_NE(vltest::ReadFileBytes(dir / "vellion.txt").find("on this Wayland session"), std::string::npos)
      << Output();
  QImage shot;
  auto rgb = [&](int x, int y) { return shot.pixel(x, y) & 0xFFFFFF; };
  const bool seen = vltest::WaitFor(
      [&] {
        shot = Screenshot();
        return shot.size() == QSize(1280, 800) && rgb(640, 400) == kRed && rgb(128, 21) != kRed;
      },
      8000);
  ASSERT_FALSE(shot.isNull()) << "no screenshot";
  EXPECT_TRUE(seen) << std::hex << rgb(640, 400) << " " << rgb(128, 21);
  for (auto [x, y] : {std::pair{110, 790}, {1170, 5}, {300, 400}}) EXPECT_EQ(rgb(x, y), kRed) << x << "," << y;
  for (auto [x, y] : {std::pair{100, 400}, {1180, 400}}) EXPECT_EQ(rgb(x, y), kBlack) << x << "," << y;
  // The note's own pale colour, not the page's red.
  const QColor note(shot.pixel(128, 21));
  EXPECT_TRUE(note.red() > 200 && note.green() > 200) << note.name().toStdString();
}

// On Wayland alone a floating window (here a text window) shows above the
// full-screen page, as popups do: its pale ground is seen over the red page.
TEST_F(BigScreen, WestonWaylandOnlyKeepsFloatingWindowsAbove) {
  START_WESTON();
  vltest::WriteFileBytes(dir / "t.txt", "Some text\r\n");
  std::string pub = NotePub(1);
  pub.replace(pub.find("StartupAction="), 14,
              "StartupAction=TextWindow \"Texts\" \"100\" \"100\" \"300\" \"200\" \"@DIR@/t.txt\" \"\"\xB6");
  Play(pub, {}, WaylandEnv(false));
  ASSERT_TRUE(Logged("ready")) << Output();
  QImage shot;
  auto pale = [&] {
    int n = 0;
    for (int y = 0; y < shot.height(); y += 4)
      for (int x = 0; x < shot.width(); x += 4) {
        const QColor c(shot.pixel(x, y));
        n += c.red() > 200 && c.green() > 200 && c.blue() > 200;
      }
    return n;
  };
  const bool seen = vltest::WaitFor(
      [&] {
        shot = Screenshot();
        return shot.size() == QSize(1280, 800) && pale() > 500;
      },
      10000);
  EXPECT_TRUE(seen) << pale() << " pale points\n" << Output();
}

}  // namespace

#endif
