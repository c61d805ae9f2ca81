// The start window on Xvfb with openbox: drawn (its pixels looked at), and a
// publication dragged from another program (a file manager's drag, moved by
// XTest) and dropped on it plays.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "support/ChildProcess.h"
#include "support/PrintedPdf.h"  // RunCommand, Quoted
#include "support/PrivateAudio.h"
#include "support/TestSupport.h"

#if defined(VELLION_PATH) && defined(VLPACK_PATH) && defined(VL_TEST_XTEST) && defined(VL_DRAGSOURCE)
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace fs = std::filesystem;

namespace {

// A window's screen position and size in pixels; every field stays 0 when xwininfo prints nothing
// for it.
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

// Runs xwininfo on the given display and pulls each labelled number out of its text with a regex.
// A label that is missing gives 0, so a window that is not yet mapped reads as width 0, and the
// WaitFor loops below depend on that.
Rect WindowNamed(const std::string& display, const std::string& name) {
  std::string out;
  vltest::RunCommand("xwininfo -display " + display + " -name '" + name + "'", &out);
  std::smatch m;
  Rect r;
  auto number = [&](const char* label) {
    // The optional minus sign lets negative positions parse.
    return std::regex_search(out, m, std::regex(std::string(label) + R"(:\s+(-?\d+))")) ? std::stoi(m[1]) : 0;
  };
  r.x = number("Absolute upper-left X");
  r.y = number("Absolute upper-left Y");
  r.w = number("Width");
  r.h = number("Height");
  return r;
}

TEST(StartWindowDesktop, IsDrawnAndPlaysADroppedPublication) {
  for (const char* program : {"Xvfb", "openbox", "xwininfo"})
    if (!vltest::HaveProgram(program)) GTEST_SKIP() << program << " is not installed";
  vltest::TempDir dir;
  vltest::PrivateDisplay display(dir.path(), "1024x768x24");
  ASSERT_TRUE(display.Ready());
  // On the X display (the tests' own environment says offscreen).
  const std::map<std::string, std::string> x{{"DISPLAY", display.Display()}, {"QT_QPA_PLATFORM", ""}};
  vltest::ChildProcess wm({"openbox", "--sm-disable"}, x, (dir / "openbox.txt").string());
  // Gives openbox time to start managing the display before any window appears.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  const fs::path marker = dir / "dropped.txt";
  fs::create_directories(dir / "pub");
  // The publication's startup actions append "dropped" to the marker file and then exit, so the
  // marker exists only if the dropped package actually ran.
  vltest::WriteFileBytes(dir / "pub" / "RUNTIME.PUB",
                         "Title=Dropped\r\nScreenWidth=320\r\nScreenHeight=200\r\nShowErrors=No\r\nStartupAction="
                         "FileWrite \"" + marker.string() + "\" \"APPEND\" \"dropped\"\xB6" "Exit \"\" \"\"\r\n"
                         "MASTERPAGE\r\nNEWPAGE=P\r\n");
  const fs::path pkg = dir / "dropped.pkg";
  ASSERT_EQ(vltest::RunCommand(std::string(VLPACK_PATH) + " build -o " + vltest::Quoted(pkg) + " " +
                               vltest::Quoted(dir / "pub")),
            0);
  // Pointing the XDG data, config and cache directories into the temporary directory keeps the
  // player's files out of the user's own.
  std::map<std::string, std::string> env = x;
  env["XDG_DATA_HOME"] = (dir / "data").string();
  env["XDG_CONFIG_HOME"] = (dir / "config").string();
  env["XDG_CACHE_HOME"] = (dir / "cache").string();
  vltest::ChildProcess start({VELLION_PATH}, env, (dir / "start.txt").string());
  Rect win;
  // Polls for up to 20000 ms until the window is wider than 100; win keeps the last geometry read.
  // On failure the player's log is printed.
  ASSERT_TRUE(vltest::WaitFor([&] { return (win = WindowNamed(display.Display(), "Vellion Player")).w > 100; }, 20000))
      << vltest::ReadFileBytes(dir / "start.txt");
  // Leaves the window time to paint before the screen file is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));

  // Drawn: its buttons, list and text are many colours, not one.
  int w = 0, h = 0;
  std::vector<uint32_t> rgb;
  ASSERT_TRUE(vltest::ReadScreen(display.ScreenFile(), w, h, rgb));
  std::set<uint32_t> colours;
  // Samples every third pixel inside the window, clipped to the screen, with the top byte masked
  // off. More than three distinct colours means something was drawn rather than a single fill.
  for (int yy = win.y; yy < win.y + win.h && yy < h; yy += 3)
    for (int xx = win.x; xx < win.x + win.w && xx < w; xx += 3) colours.insert(rgb[static_cast<size_t>(yy) * w + xx] & 0xFFFFFF);
  EXPECT_GT(colours.size(), 3u);

  // The drag: pressed in the source, moved over the window in steps, let go.
  vltest::ChildProcess source({VL_DRAGSOURCE, pkg.string()}, x, (dir / "source.txt").string());
  ASSERT_TRUE(vltest::WaitFor([&] { return WindowNamed(display.Display(), "dragsource").w > 0; }, 10000));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const Rect src = WindowNamed(display.Display(), "dragsource");
  Display* d = XOpenDisplay(display.Display().c_str());
  ASSERT_NE(d, nullptr);
  // Presses button 1 at the source's centre, which starts its drag.
  XTestFakeMotionEvent(d, -1, src.x + src.w / 2, src.y + src.h / 2, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XFlush(d);
  const int tx = win.x + win.w / 2, ty = win.y + win.h / 2;
  // Twenty moves 50 ms apart, in integer steps from the source's top-left corner to the window's
  // centre; step 20 lands exactly on (tx, ty).
  for (int i = 1; i <= 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    XTestFakeMotionEvent(d, -1, src.x + (tx - src.x) * i / 20, src.y + (ty - src.y) * i / 20, CurrentTime);
    XFlush(d);
  }
  // The pause lets the drop target register the last position before the button is released.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XFlush(d);
  XCloseDisplay(d);
  // The marker appears only once the player has run the dropped publication's startup action.
  EXPECT_TRUE(vltest::WaitFor([&] { return fs::exists(marker); }, 20000)) << vltest::ReadFileBytes(dir / "start.txt");
}

}  // namespace
#endif
