// A screen saver's preview drawn into another program's X window: the
// player makes a child window "ScreenSaver" covering it, and ends when that
// window goes. The other program is xev (x11-utils) on an Xvfb of the
// test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "support/ChildProcess.h"
#include "support/PrivateAudio.h"
#include "support/PrintedPdf.h"
#include "support/TestSupport.h"

#if defined(VELLION_PATH) && defined(VLPACK_PATH)
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Runs a shell command and returns what it printed; the exit status is dropped, so a failed
// command just gives whatever output it produced.
std::string Output(const std::string& cmd) {
  std::string out;
  vltest::RunCommand(cmd, &out);
  return out;
}

// Polls `read` until `found` matches what it gives, up to five seconds.
std::smatch WaitFor(const std::function<std::string()>& read, const std::regex& found, std::string& text) {
  std::smatch m;
  // 100 tries with 50 ms between them gives the five seconds; if nothing matches, the returned
  // match is empty, and `text` keeps the last read for the failure message.
  for (int i = 0; i < 100; ++i) {
    text = read();
    if (std::regex_search(text, m, found)) return m;
    std::this_thread::sleep_for(50ms);
  }
  return m;
}

}  // namespace

TEST(ScreenSaverPreview, DrawsIntoTheGivenWindowUntilItGoes) {
  for (const char* p : {"Xvfb", "xev", "xwininfo"})
    if (!vltest::HaveProgram(p)) GTEST_SKIP() << p << " is not installed (packages xvfb, x11-utils)";
  vltest::TempDir dir;
  vltest::PrivateDisplay display(dir.path());
  ASSERT_TRUE(display.Ready());
  fs::create_directories(dir / "pub");
  // The publication asks for 320x200, so a preview that comes out 240x160 shows the size came from
  // the given window, not from the publication.
  vltest::WriteFileBytes(dir / "pub" / "RUNTIME.PUB",
                         "Title=Saver\r\nScreenWidth=320\r\nScreenHeight=200\r\nMASTERPAGE\r\nNEWPAGE=Show\r\n");
  const fs::path saver = dir / "saver.scr";
  // The build's output is thrown away; only its exit status of 0 is checked.
  ASSERT_EQ(std::system((std::string(VLPACK_PATH) + " build -o '" + saver.string() + "' '" + (dir / "pub").string() +
                         "' >/dev/null 2>&1")
                            .c_str()),
            0);
  const std::map<std::string, std::string> env{{"DISPLAY", display.Display()}, {"QT_QPA_PLATFORM", "xcb"}};
  vltest::ChildProcess xev({"xev", "-geometry", "240x160"}, env, (dir / "xev.txt").string());
  std::string text;
  // xev reports the id of its top-level window in hex, and group 1 of this match is passed to the
  // player after /p.
  const std::smatch id =
      WaitFor([&] { return vltest::ReadFileBytes(dir / "xev.txt"); }, std::regex("Outer window is (0x[0-9a-f]+)"), text);
  ASSERT_FALSE(id.empty()) << text;
  const std::string window = id[1];

  vltest::ChildProcess player({VELLION_PATH, saver.string(), "/p", window}, env, (dir / "player.txt").string());
  // xwininfo -tree lists the window's children; the match needs a child named "ScreenSaver" placed
  // at +0+0, and its two groups are the width and the height.
  const std::smatch child = WaitFor(
      [&] { return Output("DISPLAY=" + display.Display() + " xwininfo -tree -id " + window); },
      std::regex("\"ScreenSaver\".*  (\\d+)x(\\d+)\\+0\\+0"), text);
  ASSERT_FALSE(child.empty()) << text << vltest::ReadFileBytes(dir / "player.txt");
  EXPECT_EQ(child[1], "240");
  EXPECT_EQ(child[2], "160");
  // Only the preview: no main window of the publication anywhere.
  EXPECT_EQ(Output("DISPLAY=" + display.Display() + " xwininfo -root -tree").find("\"Saver\""), std::string::npos);

  // Ending xev takes its window away, which must make the player exit with status 0 within five
  // seconds.
  xev.Stop();
  EXPECT_EQ(player.Wait(5s), 0) << vltest::ReadFileBytes(dir / "player.txt");
}

TEST(ScreenSaverPreview, AWindowThatDoesNotExistIsAClearError) {
  if (!vltest::HaveProgram("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  vltest::TempDir dir;
  vltest::PrivateDisplay display(dir.path());
  ASSERT_TRUE(display.Ready());
  fs::create_directories(dir / "pub");
  vltest::WriteFileBytes(dir / "pub" / "RUNTIME.PUB", "Title=Saver\r\nMASTERPAGE\r\nNEWPAGE=Show\r\n");
  const fs::path saver = dir / "saver.scr";
  ASSERT_EQ(std::system((std::string(VLPACK_PATH) + " build -o '" + saver.string() + "' '" + (dir / "pub").string() +
                         "' >/dev/null 2>&1")
                            .c_str()),
            0);
  // The option is the upper-case /P here, with an id the private display has no window for.
  vltest::ChildProcess player({VELLION_PATH, saver.string(), "/P", "0x7fffff0"},
                              {{"DISPLAY", display.Display()}, {"QT_QPA_PLATFORM", "xcb"}},
                              (dir / "player.txt").string());
  // Status 2 is the expected failure, and the player's output must name the missing id.
  EXPECT_EQ(player.Wait(10s), 2);
  EXPECT_NE(vltest::ReadFileBytes(dir / "player.txt").find("there is no window 0x7fffff0"), std::string::npos)
      << vltest::ReadFileBytes(dir / "player.txt");
}
#endif
