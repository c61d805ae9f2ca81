// RunInRectangle on a real X server: the built player, shown on an Xvfb
// display with openbox (both started by the test), embeds the tests' own
// small Qt program (tests/services/xtarget) in a rectangle; the window tree
// is read with xwininfo while the publication goes through its steps, each
// announced in a log file it writes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "runtime/Messages.h"
#include "support/ChildProcess.h"
#include "support/PrivateAudio.h"
#include "support/TestSupport.h"

#if defined(VELLION_PATH) && defined(VLPACK_PATH) && defined(VL_XTARGET)

namespace fs = std::filesystem;

namespace {

// What xwininfo says of one window.
struct WinInfo {
  bool exists = false;
  unsigned long id = 0, parent = 0;
  int x = 0, y = 0, w = 0, h = 0;
  std::string mapState;
};

bool WaitUntil(const std::function<bool()>& done, int ms = 8000) { return vltest::WaitFor(done, ms); }

class EmbedProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"Xvfb", "openbox", "xwininfo"})
      if (!vltest::HaveProgram(program))
        GTEST_SKIP() << program << " is not installed (packages xvfb, openbox, x11-utils)";
    display_ = std::make_unique<vltest::PrivateDisplay>(dir.path());
    ASSERT_TRUE(display_->Ready()) << "Xvfb did not start";
    wm_ = std::make_unique<vltest::ChildProcess>(std::vector<std::string>{"openbox", "--sm-disable"},
                                                 std::map<std::string, std::string>{{"DISPLAY", display_->Display()}},
                                                 (dir / "openbox.txt").string());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    log_ = (dir / "log.txt").string();
  }
  void TearDown() override {
    player_.reset();
    for (int pid : leftOver_) ::kill(pid, SIGTERM);
  }

  // Packs RUNTIME.PUB (LOG, XT and OUT replaced) and starts the player on
  // the display.
  void Play(std::string pub) {
    for (auto [key, value] : {std::pair<std::string, std::string>{"LOG", log_}, {"XT", VL_XTARGET},
                              {"OUT", (dir / "xtarget.txt").string()}})
      for (size_t at; (at = pub.find("@" + key + "@")) != std::string::npos;) pub.replace(at, key.size() + 2, value);
    fs::create_directories(dir / "pub");
    vltest::WriteFileBytes(dir / "pub" / "RUNTIME.PUB", pub);
    const std::string pkg = (dir / "embed.pkg").string();
    vltest::ChildProcess pack({VLPACK_PATH, "build", "-o", pkg, (dir / "pub").string()}, {},
                              (dir / "vlpack.txt").string());
    ASSERT_EQ(pack.Wait(std::chrono::seconds(30)), 0) << vltest::ReadFileBytes(dir / "vlpack.txt");
    player_ = std::make_unique<vltest::ChildProcess>(
        std::vector<std::string>{VELLION_PATH, pkg},
        std::map<std::string, std::string>{{"DISPLAY", display_->Display()}, {"QT_QPA_PLATFORM", "xcb"}},
        (dir / "vellion.txt").string());
  }

  // The log line that starts with `word`, waited for; empty when none came.
  std::string Step(const std::string& word, int ms = 15000) {
    std::string line;
    WaitUntil(
        [&] {
          const std::string log = vltest::ReadFileBytes(log_);
          const size_t at = log.rfind(word, 0) == 0 ? 0 : log.find("\n" + word);
          if (at == std::string::npos) return false;
          const size_t from = at == 0 ? 0 : at + 1;
          line = log.substr(from, log.find('\n', from) - from);
          if (!line.empty() && line.back() == '\r') line.pop_back();
          return true;
        },
        ms);
    return line;
  }

  // What a shell command writes.
  static std::string Run(const std::string& command) {
    std::string out;
    FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
    return out;
  }

  WinInfo Info(const std::string& what) {
    WinInfo i;
    std::string out = Run("xwininfo -display " + display_->Display() + " -tree " + what);
    std::smatch m;
    auto number = [&](const char* label) {
      return std::regex_search(out, m, std::regex(std::string(label) + R"(:\s+(-?\d+))")) ? std::stoi(m[1]) : 0;
    };
    if (!std::regex_search(out, m, std::regex(R"(Window id: (0x[0-9a-f]+))"))) return i;
    i.exists = true;
    i.id = std::stoul(m[1], nullptr, 16);
    if (std::regex_search(out, m, std::regex(R"(Parent window id: (0x[0-9a-f]+))")))
      i.parent = std::stoul(m[1], nullptr, 16);
    // -tree leaves the geometry out: ask again.
    out = Run("xwininfo -display " + display_->Display() + " -id " + std::to_string(i.id));
    i.x = number("Absolute upper-left X");
    i.y = number("Absolute upper-left Y");
    i.w = number("Width");
    i.h = number("Height");
    if (std::regex_search(out, m, std::regex(R"(Map State: (\w+))"))) i.mapState = m[1];
    return i;
  }
  WinInfo Named(const std::string& name) { return Info("-name " + name); }
  WinInfo Id(unsigned long id) { return Info("-id " + std::to_string(id)); }

  // The embedded window sits in a panel that is a child of the player's
  // window, at `dx`, `dy` from its top-left, `w` by `h`, shown.
  ::testing::AssertionResult EmbeddedAt(int dx, int dy, int w, int h) {
    const WinInfo player = Named("EmbedTest"), target = Named("XTarget");
    if (!player.exists || !target.exists) return ::testing::AssertionFailure() << "no player or target window";
    const WinInfo panel = Id(target.parent);
    if (panel.parent != player.id) return ::testing::AssertionFailure() << "the target's parent is not in the player";
    if (target.x - player.x != dx || target.y - player.y != dy || target.w != w || target.h != h ||
        target.mapState != "IsViewable")
      return ::testing::AssertionFailure() << "target at +" << target.x - player.x << "+" << target.y - player.y
                                           << " " << target.w << "x" << target.h << " " << target.mapState;
    return ::testing::AssertionSuccess();
  }

  vltest::TempDir dir;
  std::string log_;
  std::unique_ptr<vltest::ChildProcess> player_;
  std::vector<int> leftOver_;
  std::unique_ptr<vltest::PrivateDisplay> display_;

 private:
  std::unique_ptr<vltest::ChildProcess> wm_;
};

const char kHeader[] = "Title=EmbedTest\r\nScreenWidth=400\r\nScreenHeight=300\r\nShowErrors=No\r\nMASTERPAGE\r\n";
const char kRectangle[] =
    "ObjectType=5\r\nName=R\r\nX=30\r\nY=40\r\nW=240\r\nH=150\r\nLineWidth=3\r\nFillColor=255\r\n";

// The window fills the rectangle inside its border, takes the keys sent to
// the program, follows the rectangle when it is moved and sized, is hidden while another page shows and shown again on
// return; when the player closes with the program running, the window goes
// back to the desktop.
TEST_F(EmbedProgram, FillsTheRectangleFollowsItsPageAndOutlivesThePlayer) {
  Play(std::string(kHeader) +
       "NEWPAGE=One\r\nPgEnterAction=If \"[Round]\" \"=\" \"1\"\xB6"
       "FileWrite \"@LOG@\" \"APPEND\" \"back\"\xB6" "Delay \"1500\"\xB6"
       "FileWrite \"@LOG@\" \"APPEND\" \"pid [t.ProcessID]\"\xB6" "Exit \"\" \"\"\xB6"
       "EndIf\xB6" "SetVar \"[Round]\" \"1\"\xB6"
       "RunInRectangle \"R\" \"@XT@\" \"@OUT@\" \"HideSizeBox\" \"\" \"t\"\xB6"
       "FileWrite \"@LOG@\" \"APPEND\" \"embedded [t.WinHandle] [LastError]\"\xB6" "Delay \"500\"\xB6"
       "SetMousePos \"-20\" \"-20\"\xB6" "SendKeys \"[t]\" \"Hi\"\xB6" "Delay \"1000\"\xB6"
       "MoveObject \"R\" \"50\" \"60\"\xB6" "SizeObject \"R\" \"300\" \"180\"\xB6"
       "FileWrite \"@LOG@\" \"APPEND\" \"resized\"\xB6" "Delay \"1500\"\xB6" "GotoPage \"Two\"\r\n" +
       kRectangle +
       "NEWPAGE=Two\r\nPgEnterAction=FileWrite \"@LOG@\" \"APPEND\" \"away\"\xB6" "Delay \"1500\"\xB6" "GotoPage \"One\"\r\n");

  const std::string embedded = Step("embedded");
  ASSERT_FALSE(embedded.empty()) << vltest::ReadFileBytes(dir / "vellion.txt");
  // No error, and the window handle is the embedded window's.
  ASSERT_TRUE(std::regex_match(embedded, std::regex(R"(embedded \d+ )"))) << embedded;
  EXPECT_EQ(Id(std::stoul(embedded.substr(9))).id, Named("XTarget").id);
  // 30 + 3 and 40 + 3; 240 - 6 by 150 - 6.
  EXPECT_TRUE(WaitUntil([&] { return bool(EmbeddedAt(33, 43, 234, 144)); })) << EmbeddedAt(33, 43, 234, 144);

  // "HideSizeBox": a square of the panel's own covers its bottom-right
  // corner.
  {
    const WinInfo target = Named("XTarget");
    const std::string tree = Run("xwininfo -display " + display_->Display() + " -tree -id " +
                                 std::to_string(target.parent));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(tree, m, std::regex(R"((\d+)x(\d+)\+(\d+)\+(\d+)\s+\+\d+\+\d+\n)")))
        << tree;
    const int w = std::stoi(m[1]), h = std::stoi(m[2]), x = std::stoi(m[3]), y = std::stoi(m[4]);
    EXPECT_TRUE(w == h && w > 0 && w < 40 && x + w == 234 && y + h == 144) << tree;
  }

  // Keys sent to the program reach its embedded window.
  EXPECT_TRUE(WaitUntil([&] { return vltest::ReadFileBytes(dir / "xtarget.txt").find("text Hi\n") != std::string::npos; }))
      << vltest::ReadFileBytes(dir / "xtarget.txt");

  ASSERT_FALSE(Step("resized").empty());
  EXPECT_TRUE(WaitUntil([&] { return bool(EmbeddedAt(53, 63, 294, 174)); })) << EmbeddedAt(53, 63, 294, 174);

  ASSERT_FALSE(Step("away").empty());
  EXPECT_TRUE(WaitUntil([&] { return Named("XTarget").mapState == "IsUnviewable"; })) << Named("XTarget").mapState;

  ASSERT_FALSE(Step("back").empty());
  EXPECT_TRUE(WaitUntil([&] { return bool(EmbeddedAt(53, 63, 294, 174)); })) << EmbeddedAt(53, 63, 294, 174);

  const std::string pid = Step("pid");
  ASSERT_TRUE(std::regex_match(pid, std::regex(R"(pid \d+)"))) << pid;
  leftOver_.push_back(std::stoi(pid.substr(4)));
  EXPECT_EQ(player_->Wait(std::chrono::seconds(15)), 0) << vltest::ReadFileBytes(dir / "vellion.txt");
  // Back on the desktop (in a frame of the window manager), shown.
  EXPECT_TRUE(WaitUntil([&] {
    const WinInfo t = Named("XTarget");
    return t.exists && t.mapState == "IsViewable" && !Named("EmbedTest").exists;
  })) << Named("XTarget").mapState;
  EXPECT_NE(vltest::ReadFileBytes(dir / "xtarget.txt").find("ready"), std::string::npos);
}

// A program that never shows a window is given a bounded time and ended; one
// that quits at once fails at once; a program closed leaves the rectangle
// free for the next.
TEST_F(EmbedProgram, ProgramsWithoutWindowAndClosedOnes) {
  const fs::path never = dir / "neverwindow";
  vltest::WriteFileBytes(never, "#!/bin/sh\ntrap 'kill $!; exit 0' TERM\nsleep 30 &\nwait\n");
  fs::permissions(never, fs::perms::owner_all);
  Play(std::string(kHeader) +
       "NEWPAGE=One\r\nPgEnterAction="
       "RunInRectangle \"R\" \"" + never.string() + "\" \"\" \"\" \"\" \"a\"\xB6"
       "FileWrite \"@LOG@\" \"APPEND\" \"never [LastError]\"\xB6"
       "IsAppRunning \"neverwindow\" \"[alive]\"\xB6"
       "RunInRectangle \"R\" \"/bin/true\" \"\" \"\" \"\" \"b\"\xB6"
       "FileWrite \"@LOG@\" \"APPEND\" \"quits [LastError]\"\xB6"
       "RunInRectangle \"R\" \"@XT@\" \"@OUT@\" \"\" \"\" \"t\"\xB6"
       "CloseApp \"[t]\" \"\"\xB6"
       "RunInRectangle \"R\" \"@XT@\" \"@OUT@\" \"\" \"\" \"u\"\xB6"
       "FileWrite \"@LOG@\" \"APPEND\" \"again [LastError]|[t.ExitCode]|[alive]|[a]|[b]\"\xB6"
       "CloseApp \"[u]\" \"\"\xB6" "Exit \"\" \"\"\r\n" +
       kRectangle);
  ASSERT_EQ(player_->Wait(std::chrono::seconds(40)), 0) << vltest::ReadFileBytes(dir / "vellion.txt");
  EXPECT_EQ(Step("never", 0), "never " + vl::Msg(331));
  EXPECT_EQ(Step("quits", 0), "quits " + vl::Msg(331));
  // The second embedding found the rectangle free; the first program was
  // ended by CloseApp; the one without a window does not run on; the
  // failed ones got no number.
  EXPECT_EQ(Step("again", 0), "again |" + std::to_string(128 + SIGTERM) + "|False||");
  EXPECT_FALSE(Named("XTarget").exists);
}

}  // namespace

#endif
