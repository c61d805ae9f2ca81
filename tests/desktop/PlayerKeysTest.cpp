// The player's own keys in a window (Xvfb with openbox, keys typed through
// XTest): Ctrl+F5 leaves a picture of the page in the pictures folder,
// Alt+Enter switches full screen, Ctrl+= zooms in and Ctrl+0 back; and a
// publication whose button has Ctrl+F5 as its key keeps it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include <QImage>

#include "support/ChildProcess.h"
#include "support/PrintedPdf.h"  // RunCommand, Quoted
#include "support/PrivateAudio.h"
#include "support/TestSupport.h"

#if defined(VELLION_PATH) && defined(VLPACK_PATH) && defined(VL_TEST_XTEST)
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace fs = std::filesystem;

namespace {

class PlayerKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"Xvfb", "openbox", "xwininfo"})
      if (!vltest::HaveProgram(program)) GTEST_SKIP() << program << " is not installed";
    display_ = std::make_unique<vltest::PrivateDisplay>(dir.path(), "1024x768x24");
    ASSERT_TRUE(display_->Ready());
    wm_ = std::make_unique<vltest::ChildProcess>(std::vector<std::string>{"openbox", "--sm-disable"},
                                                 std::map<std::string, std::string>{{"DISPLAY", display_->Display()}},
                                                 (dir / "openbox.txt").string());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    fs::create_directories(dir / "config");
    // The pictures folder as the desktop names it.
    vltest::WriteFileBytes(dir / "config" / "user-dirs.dirs", "XDG_PICTURES_DIR=\"" + (dir / "Pics").string() + "\"\n");
  }
  void TearDown() override {
    player_.reset();
    if (x_) XCloseDisplay(x_);
    wm_.reset();
  }

  void Play(const std::string& objects) {
    fs::create_directories(dir / "pub");
    vltest::WriteFileBytes(dir / "pub" / "RUNTIME.PUB",
                           "Title=Keys\r\nScreenWidth=320\r\nScreenHeight=200\r\nShowErrors=No\r\nStartupAction="
                           "FileWrite \"" + (dir / "up.txt").string() + "\" \"APPEND\" \"up\"\r\nMASTERPAGE\r\n"
                           "NEWPAGE=P\r\nObjectType=8\r\nName=T\r\nX=10\r\nY=10\r\nW=200\r\nH=30\r\nText=Hello\r\n" +
                               objects);
    const std::string pkg = (dir / "keys.pkg").string();
    ASSERT_EQ(vltest::RunCommand(std::string(VLPACK_PATH) + " build -o " + vltest::Quoted(pkg) + " " +
                                 vltest::Quoted(dir / "pub")),
              0);
    player_ = std::make_unique<vltest::ChildProcess>(
        std::vector<std::string>{VELLION_PATH, pkg},
        std::map<std::string, std::string>{{"DISPLAY", display_->Display()}, {"QT_QPA_PLATFORM", ""},
                                           {"HOME", dir.path().string()}, {"XDG_CONFIG_HOME", (dir / "config").string()},
                                           {"XDG_DATA_HOME", (dir / "data").string()}},
        (dir / "vellion.txt").string());
    ASSERT_TRUE(vltest::WaitFor([&] { return fs::exists(dir / "up.txt"); }, 20000)) << vltest::ReadFileBytes(dir / "vellion.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
  }

  // The size of the window titled "Keys", as the X server has it.
  std::pair<int, int> Size() {
    std::string out;
    vltest::RunCommand("xwininfo -display " + display_->Display() + " -name Keys", &out);
    std::smatch m;
    int w = 0, h = 0;
    if (std::regex_search(out, m, std::regex(R"(Width:\s+(\d+))"))) w = std::stoi(m[1]);
    if (std::regex_search(out, m, std::regex(R"(Height:\s+(\d+))"))) h = std::stoi(m[1]);
    return {w, h};
  }

  Display* X() {
    if (!x_) x_ = XOpenDisplay(display_->Display().c_str());
    return x_;
  }
  void Keys(std::initializer_list<KeySym> held, KeySym key) {
    for (KeySym k : held) XTestFakeKeyEvent(X(), XKeysymToKeycode(X(), k), True, CurrentTime);
    XTestFakeKeyEvent(X(), XKeysymToKeycode(X(), key), True, CurrentTime);
    XTestFakeKeyEvent(X(), XKeysymToKeycode(X(), key), False, CurrentTime);
    for (KeySym k : held) XTestFakeKeyEvent(X(), XKeysymToKeycode(X(), k), False, CurrentTime);
    XFlush(X());
  }
  // The finished pictures: a picture being written is a hidden file of the
  // one writer until it takes its name.
  std::vector<fs::path> Pictures() {
    std::vector<fs::path> out;
    if (fs::exists(dir / "Pics"))
      for (const auto& e : fs::directory_iterator(dir / "Pics"))
        if (e.path().filename().string().rfind('.', 0) != 0) out.push_back(e.path());
    return out;
  }

  vltest::TempDir dir;
  std::unique_ptr<vltest::PrivateDisplay> display_;
  std::unique_ptr<vltest::ChildProcess> wm_, player_;
  Display* x_ = nullptr;
};

TEST_F(PlayerKeys, PictureFullScreenAndZoom) {
  Play("");
  const auto start = Size();
  ASSERT_GT(start.first, 0);

  Keys({XK_Control_L}, XK_F5);
  ASSERT_TRUE(vltest::WaitFor([&] { return Pictures().size() == 1; }, 8000)) << vltest::ReadFileBytes(dir / "vellion.txt");
  const QImage shot(QString::fromStdString(Pictures()[0].string()));
  EXPECT_EQ(shot.size(), QSize(320, 200));
  EXPECT_EQ(Pictures()[0].filename().string().rfind("Keys ", 0), 0u) << Pictures()[0];
  EXPECT_EQ(Pictures()[0].extension(), ".png");

  Keys({XK_Alt_L}, XK_Return);
  EXPECT_TRUE(vltest::WaitFor([&] { return Size() == std::make_pair(1024, 768); }, 8000));
  Keys({XK_Alt_L}, XK_Return);
  EXPECT_TRUE(vltest::WaitFor([&] { return Size() == start; }, 8000));

  // 110%, then back to the page's own size.
  Keys({XK_Control_L}, XK_equal);
  EXPECT_TRUE(vltest::WaitFor([&] { return Size().first == 352 && Size().second == 220; }, 8000))
      << Size().first << "x" << Size().second;
  Keys({XK_Control_L}, XK_0);
  EXPECT_TRUE(vltest::WaitFor([&] { return Size() == start; }, 8000)) << Size().first << "x" << Size().second;
}

// A button whose key is Ctrl+F5 (F5 0x74 + Ctrl 0x4000) takes the key: its
// action runs and no picture is taken.
TEST_F(PlayerKeys, YieldToThePublicationsOwnKey) {
  Play("ObjectType=3\r\nName=B\r\nX=10\r\nY=60\r\nW=90\r\nH=25\r\nText=Mine\r\nKey=16500\r\nObjAction=FileWrite \"" +
       (dir / "mine.txt").string() + "\" \"APPEND\" \"mine\"\r\n");
  Keys({XK_Control_L}, XK_F5);
  EXPECT_TRUE(vltest::WaitFor([&] { return fs::exists(dir / "mine.txt"); }, 8000));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(Pictures().empty());
}

}  // namespace
#endif
