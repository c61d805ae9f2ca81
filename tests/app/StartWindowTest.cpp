// The start window of the built player, on an Xvfb display with openbox and
// a private session bus with the accessibility bus: a screen reader's script
// (tests/app/a11y/start_window.py) reads its names, keeps a choice, opens a
// file that is not a publication and one that is, and plays the latter again
// from the list; then the recently played list, the kept choice and the
// cached picture and verdict are looked at.
// Without a display the player keeps its usage and status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/RecentFiles.h"
#include "app/StartWindow.h"
#include "support/ChildProcess.h"
#include "support/PrintedPdf.h"
#include "support/PrivateAudio.h"
#include "support/TestSupport.h"

#if defined(VELLION_PATH) && defined(VLPACK_PATH)
namespace fs = std::filesystem;

namespace {

const char kPython[] = "/usr/bin/python3";

class StartWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"Xvfb", "openbox", "dbus-run-session"})
      if (!vltest::HaveProgram(program)) GTEST_SKIP() << program << " is not installed";
    if (!fs::exists("/usr/libexec/at-spi-bus-launcher")) GTEST_SKIP() << "at-spi2-core is not installed";
    if (std::system((std::string(kPython) + " -c 'import pyatspi' >/dev/null 2>&1").c_str()) != 0)
      GTEST_SKIP() << "python3-pyatspi is not installed";
    display_ = std::make_unique<vltest::PrivateDisplay>(dir.path());
    ASSERT_TRUE(display_->Ready()) << "Xvfb did not start";
    wm_ = std::make_unique<vltest::ChildProcess>(std::vector<std::string>{"openbox"},
                                                 std::map<std::string, std::string>{{"DISPLAY", display_->Display()}},
                                                 (dir / "openbox.txt").string());
    for (const char* sub : {"home", "data", "config", "cache"}) fs::create_directories(dir / sub);
  }
  void TearDown() override { wm_.reset(); }

  std::map<std::string, std::string> Env() const {
    return {{"DISPLAY", display_->Display()},
            {"HOME", (dir / "home").string()},
            {"XDG_DATA_HOME", (dir / "data").string()},
            {"XDG_CONFIG_HOME", (dir / "config").string()},
            {"XDG_CACHE_HOME", (dir / "cache").string()},
            {"TMPDIR", dir.path().string()},
            {"QT_QPA_PLATFORM", ""}};
  }

  vltest::TempDir dir;
  std::unique_ptr<vltest::PrivateDisplay> display_;
  std::unique_ptr<vltest::ChildProcess> wm_;
};

TEST_F(StartWindow, OpensKeepsAChoiceRefusesWhatCannotPlayAndRemembers) {
  // The publication writes the marker and ends.
  const fs::path marker = dir / "marker.txt";
  fs::create_directories(dir / "pub");
  vltest::WriteFileBytes(dir / "pub" / "RUNTIME.PUB",
                         "Title=Start test\r\nScreenWidth=320\r\nScreenHeight=200\r\nShowErrors=No\r\nStartupAction="
                         "FileWrite \"" + marker.string() + "\" \"APPEND\" \"played\"\xB6" "Exit \"\" \"\"\r\n"
                         "MASTERPAGE\r\nNEWPAGE=P\r\n");
  const fs::path pkg = dir / "start.pkg";
  ASSERT_EQ(vltest::RunCommand(std::string(VLPACK_PATH) + " build -o " + vltest::Quoted(pkg) + " " +
                               vltest::Quoted(dir / "pub")),
            0);
  vltest::WriteFileBytes(dir / "notes.txt", "not a publication");
  // Another program's entry in the desktop's list stays as it was.
  vltest::WriteFileBytes(dir / "data" / "recently-used.xbel",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\" "
                         "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\" "
                         "xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                         "<bookmark href=\"file:///tmp/other.txt\" added=\"2020-01-01T00:00:00Z\" "
                         "modified=\"2020-01-01T00:00:00Z\" visited=\"2020-01-01T00:00:00Z\"><info><metadata "
                         "owner=\"http://freedesktop.org\"><mime:mime-type type=\"text/plain\"/><bookmark:applications>"
                         "<bookmark:application name=\"gedit\" exec=\"&apos;gedit %u&apos;\" "
                         "modified=\"2020-01-01T00:00:00Z\" count=\"3\"/></bookmark:applications></metadata></info>"
                         "</bookmark>\n</xbel>\n");

  // Played once before: the list holds it, and its choices can be made.
  setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  ASSERT_TRUE(vl::AddRecentPublication(pkg.string()));
  unsetenv("XDG_DATA_HOME");

  const fs::path script = fs::path(__FILE__).parent_path() / "a11y" / "start_window.py";
  vltest::ChildProcess reader({"dbus-run-session", "--", kPython, script.string(), VELLION_PATH, dir.path().string(),
                               (dir / "notes.txt").string(), pkg.string(), marker.string()},
                              Env(), (dir / "reader.txt").string());
  const int status = reader.Wait(std::chrono::seconds(150));
  const std::string said = vltest::ReadFileBytes(dir / "reader.txt") + vltest::ReadFileBytes(dir / "player.txt") +
                           "\nsteps:\n" + vltest::ReadFileBytes(dir / "steps.txt");
  ASSERT_NE(status, 2) << "the start window never showed up on the accessibility bus\n" << said << display_->Report()
                       << vltest::ReadFileBytes(dir / "start1.txt");
  EXPECT_EQ(status, 0) << said;

  // Its names, as a screen reader hears them.
  const std::string tree = vltest::ReadFileBytes(dir / "start1.txt");
  for (const char* name : {"push button\tOpen", "push button\tPlay", "list\tRecently played", "check box\tSafe mode",
                           "check box\tKeyboard access", "label\tZoom:", "label\tCode page:",
                           "list item\tStart test, "})
    EXPECT_NE(tree.find(name), std::string::npos) << name << "\n" << tree;
  EXPECT_NE(vltest::ReadFileBytes(dir / "message.txt").find("notes.txt cannot be played: it is not a publication"),
            std::string::npos);
  // Opened from the dialog, then played again from the list.
  EXPECT_EQ(vltest::ReadFileBytes(marker), "played\r\nplayed");
  EXPECT_NE(vltest::ReadFileBytes(dir / "start2.txt").find("list item\tStart test, "), std::string::npos);

  // The desktop's list: the publication added as the player's, the other
  // program's entry kept.
  setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  const auto recent = vl::RecentPublications();
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(recent[0].path, pkg.string());
  EXPECT_EQ(recent[0].count, 3);
  // The choice made in the window was kept for the publication.
  EXPECT_NE(vltest::ReadFileBytes(dir / "config" / "vellion" / "publications.ini").find("keyboard=true"),
            std::string::npos);
  const std::string xbel = vltest::ReadFileBytes(dir / "data" / "recently-used.xbel");
  EXPECT_NE(xbel.find("file:///tmp/other.txt"), std::string::npos);
  EXPECT_NE(xbel.find("name=\"gedit\""), std::string::npos);
  EXPECT_NE(xbel.find("count=\"3\""), std::string::npos);
  unsetenv("XDG_DATA_HOME");
}

// The second start lists the publication with its title, and the picture
// and verdict made in the background land in the cache.
TEST_F(StartWindow, ListsTheRecentWithTitlePictureAndVerdict) {
  fs::create_directories(dir / "pub");
  vltest::WriteFileBytes(dir / "pub" / "RUNTIME.PUB",
                         "Title=Listed one\r\nScreenWidth=320\r\nScreenHeight=200\r\nShowErrors=No\r\nMASTERPAGE\r\n"
                         "NEWPAGE=P\r\nObjectType=8\r\nName=T\r\nX=10\r\nY=10\r\nW=200\r\nH=30\r\nText=First page\r\n");
  const fs::path pkg = dir / "listed.pkg";
  ASSERT_EQ(vltest::RunCommand(std::string(VLPACK_PATH) + " build -o " + vltest::Quoted(pkg) + " " +
                               vltest::Quoted(dir / "pub")),
            0);
  setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  ASSERT_TRUE(vl::AddRecentPublication(pkg.string()));
  unsetenv("XDG_DATA_HOME");
  std::map<std::string, std::string> env = Env();
  env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
  vltest::ChildProcess start({VELLION_PATH}, env, (dir / "start.txt").string());
  // The picture and the verdict come without anything asked.
  const fs::path cache = dir / "cache" / "vellion" / "start";
  auto made = [&] {
    if (!fs::exists(cache)) return false;
    int png = 0, json = 0;
    for (const auto& e : fs::directory_iterator(cache)) {
      png += e.path().extension() == ".png";
      json += e.path().extension() == ".json";
    }
    return png == 1 && json == 1;
  };
  EXPECT_TRUE(vltest::WaitFor(made, 60000)) << vltest::ReadFileBytes(dir / "start.txt");
  start.Stop();
  for (const auto& e : fs::directory_iterator(cache))
    if (e.path().extension() == ".json") {
      EXPECT_NE(vltest::ReadFileBytes(e.path()).find("plays fully"), std::string::npos) << vltest::ReadFileBytes(e.path());
    }
}

TEST(StartWindowHeadless, WithoutADisplayTheUsageAndStatusStay) {
  std::string out;
  const int status =
      vltest::RunCommand("{ env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(VELLION_PATH) + " 2>&1; }", &out);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("Run \"vellion --help\""), std::string::npos) << out;
}

}  // namespace
#endif

// What the window says of a file it cannot play, and when it suggests safe
// mode; no display needed.
#if defined(VLPACK_PATH)
#include <sys/xattr.h>

namespace {

namespace sfs = std::filesystem;

TEST(StartWindowChecks, WhyAFileCannotBePlayed) {
  vltest::TempDir dir;
  sfs::create_directories(dir / "pub");
  vltest::WriteFileBytes(dir / "pub" / "RUNTIME.PUB", "Title=T\r\nMASTERPAGE\r\nNEWPAGE=P\r\n");
  ASSERT_EQ(vltest::RunCommand(std::string(VLPACK_PATH) + " build -o " + vltest::Quoted(dir / "good.pkg") + " " +
                               vltest::Quoted(dir / "pub")),
            0);
  vltest::WriteFileBytes(dir / "empty.pkg", "");
  vltest::WriteFileBytes(dir / "other.exe", std::string("MZ\x90\0\3\0\0\0", 8) + std::string(4000, '\0'));
  vltest::WriteFileBytes(dir / "notes.txt", "some words");
  vltest::WriteFileBytes(dir / "broken.iso", std::string(40000, 'x'));
  const struct {
    const char* file;
    const char* why;  // "" when it plays
  } cases[] = {{"good.pkg", ""},
               {"empty.pkg", "the file is empty"},
               {"other.exe", "a Windows program of another kind"},
               {"notes.txt", "it is not a publication"},
               {"broken.iso", "the disc image no ISO 9660 file system"},
               {"missing.pkg", "No such file"},
               {"pub", "it is not a file"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string why = vl::WhyNotPlayable((dir / c.file).string());
    if (!*c.why) EXPECT_EQ(why, "");
    else EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

TEST(StartWindowChecks, SafeModeIsSuggestedForFilesFromTheWeb) {
  vltest::TempDir dir;
  sfs::create_directories(dir / "config");
  vltest::WriteFileBytes(dir / "config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + (dir / "Fetched").string() + "\"\n");
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  sfs::create_directories(dir / "Fetched" / "sub");
  vltest::WriteFileBytes(dir / "Fetched" / "sub" / "a.pkg", "x");
  vltest::WriteFileBytes(dir / "mine.pkg", "x");
  vltest::WriteFileBytes(dir / "marked.pkg", "x");
  const std::string origin = "https://example.org/marked.pkg";
  const bool marked = ::setxattr((dir / "marked.pkg").c_str(), "user.xdg.origin.url", origin.data(), origin.size(), 0) == 0;
  EXPECT_TRUE(vl::CameFromTheWeb((dir / "Fetched" / "sub" / "a.pkg").string()));
  EXPECT_FALSE(vl::CameFromTheWeb((dir / "mine.pkg").string()));
  if (marked) EXPECT_TRUE(vl::CameFromTheWeb((dir / "marked.pkg").string()));
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
#endif

// A choice becomes the player's command line, the code page among it.
TEST(StartWindowChoice, TheCommandLineCarriesEveryChoice) {
  vl::TStartChoice c;
  c.path = "/x/pub.pkg";
  EXPECT_EQ(vl::StartChoiceArguments(c), (std::vector<std::string>{"--", "/x/pub.pkg"}));
  c.safe = true;
  c.zoom = "1.5";
  c.keyboard = true;
  c.codePage = 1251;
  EXPECT_EQ(vl::StartChoiceArguments(c), (std::vector<std::string>{"--safe", "--zoom", "1.5", "--keyboard", "--codepage",
                                                                    "1251", "--", "/x/pub.pkg"}));
}
