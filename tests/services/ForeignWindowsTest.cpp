// The commands on other programs' windows against a small Qt program of our
// own (tests/services/xtarget), under an Xvfb display with openbox, both
// started by the test.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "runtime/Messages.h"
#include "services/MachineHosts.h"
#include "services/ProgramHost.h"
#include "services/WindowHost.h"
#include "support/ActionRunner.h"
#include "support/PrivateAudio.h"
#include "support/TestSupport.h"

using namespace vltest;
namespace fs = std::filesystem;

namespace {

// Forks and, in the child, runs argv through execvp, so argv[0] is searched on PATH; if the exec
// fails the child leaves with _exit(127), skipping the parent's exit handlers. The parent gets the
// child's pid, or -1 if fork failed, which Stop ignores.
pid_t Start(const std::vector<std::string>& argv) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> a;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    ::execvp(a[0], a.data());
    _exit(127);
  }
  return pid;
}

// Sends SIGTERM, then polls waitpid without blocking up to 200 times, 10 ms apart (about 2 s),
// before SIGKILL and a blocking wait, so the child is reaped on either path.
void Stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// The display, openbox and the hosts are set up once per suite and shared through the static
// fields; ready_ tells each test whether to run or skip.
class ForeignWindows : public ::testing::Test {
 protected:
  // Any early return leaves ready_ false, so every test skips. DISPLAY is pointed at the private
  // display before InstallMachineHosts, so the hosts are installed with that display in place.
  static void SetUpTestSuite() {
    if (vl::FindInSearchPath("Xvfb").empty() || vl::FindInSearchPath("openbox").empty()) return;
    oldDisplay_ = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    xdir_ = std::make_unique<TempDir>();
    xvfb_ = std::make_unique<PrivateDisplay>(xdir_->path(), "1024x768x24");
    if (!xvfb_->Ready()) return;
    display_ = xvfb_->Display();
    ::setenv("DISPLAY", display_.c_str(), 1);
    // The programs the commands start show their windows on that display.
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The 500 ms pause gives openbox time to start; nothing checks that it has.
    wm_ = Start({"openbox", "--sm-disable"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    vl::InstallMachineHosts();
    // ready_ is true only when the window host gives no reason for being unavailable.
    ready_ = vl::Windows().Unavailable().empty();
  }
  // Also runs when setup returned early: Stop ignores wm_ of 0, and resetting empty pointers does
  // nothing. Hosts are removed before openbox and Xvfb are stopped. QT_QPA_PLATFORM is set to
  // offscreen, not put back to its earlier value.
  static void TearDownTestSuite() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    vl::Windows().Disconnect();
    vl::RemoveMachineHosts();
    Stop(wm_);
    xvfb_.reset();
    xdir_.reset();
    // An empty saved value covers both an unset and an empty DISPLAY; either way it ends up unset.
    if (oldDisplay_.empty())
      ::unsetenv("DISPLAY");
    else
      ::setenv("DISPLAY", oldDisplay_.c_str(), 1);
  }
  // out_ is the file the target writes what it received into, read back by Received.
  void SetUp() override {
    if (!ready_) GTEST_SKIP() << "needs Xvfb and openbox";
    out_ = (dir.path() / "received.txt").string();
  }
  std::string Received() { return ReadFileBytes(out_); }
  // Matches the line followed by a newline, so Has("text Hi") is false for a received "text Hi!".
  bool Has(const std::string& line) { return Received().find(line + "\n") != std::string::npos; }
  // Starts the target tracked as [t] and waits until it is ready.
  std::string StartTarget() { return "Run \"" VL_XTARGET "\" \"" + out_ + "\" \"\" \"\" \"t\"\n"; }

  TempDir dir;
  std::string out_;
  static inline std::string display_, oldDisplay_;
  static inline std::unique_ptr<TempDir> xdir_;
  static inline std::unique_ptr<PrivateDisplay> xvfb_;
  static inline pid_t wm_ = 0;
  static inline bool ready_ = false;
};

TEST_F(ForeignWindows, PlaceKeysMenuAndDrop) {
  WriteFileBytes(dir.path() / "a b.txt", "x");
  const std::string dropped = (dir.path() / "a b.txt").string();
  // Each step waits (up to 5 s) for the window manager to have done it.
  auto until = [](const std::string& step, const std::string& var, const std::string& value) {
    // Builds a loop of at most 50 rounds, 100 ms apart (5 s): each round does the step and leaves
    // once [var] equals value. For the first use, [shown] holds GetWindowPos's LastError, so the
    // loop ends when the window can be read.
    return "SetVar \"[n]\" \"0\"\nWhile \"[n]\" \"<\" \"50\"\n" + step + "\nIf \"[" + var + "]\" \"=\" \"" +
           value + "\"\nExitWhile\nEndIf\nDelay \"100\"\nSetVar \"[n]\" \"[n]+1\"\nEndWhile\n";
  };
  ActionRun r = RunActionText(StartTarget() +
      until("GetWindowPos \"[t]\" \"x\" \"y\" \"w\" \"h\"\nSetVar \"[shown]\" \"[LastError]\"", "shown", "") +
      "Delay \"300\"\n" +
      until("SetWindowPos \"[t]\" \"40\" \"50\" \"300\" \"200\"\nGetWindowPos \"[t]\" \"x\" \"y\" \"w\" \"h\"\n"
            "SetVar \"[placed]\" \"[x] [y] [w] [h]\"", "placed", "40 50 300 200") +
      until("SetWindowPos \"[t]\" \"-1\" \"-1\" \"-1\" \"-1\"\nGetWindowPos \"[t]\" \"cx\" \"cy\" \"cw\" \"ch\"\n"
            "SetVar \"[centred]\" \"[cx] [cy] [cw] [ch]\"", "centred", "362 284 300 200") +
      "SendKeys \"[t]\" \"Hi{SHIFTDN}x{SHIFTUP}{BKSP}!{ENTER 2}\"\nDelay \"300\"\n"
      "SendMenuCommand \"[t]\" \"File,Save\"\nSetVar \"[menuError]\" \"[LastError]\"\n"
      "DropFile \"[t]\" \"" + dropped + "\"\nSetVar \"[dropError]\" \"[LastError]\"\nDelay \"300\"\n"
      "DisableApp \"[t]\"\nSetVar \"[disableError]\" \"[LastError]\"\n"
      "BringAppToFront \"[t]\"\nSetVar \"[frontError]\" \"[LastError]\"\n"
      "SendAppToBack \"[t]\"\nSetVar \"[backError]\" \"[LastError]\"\n"
      "GetWindowPos \"nothing-runs-by-this-name\" \"x\" \"y\" \"w\" \"h\"\nSetVar \"[missingError]\" \"[LastError]\"\n"
      "CloseApp \"[t]\" \"\"");
  EXPECT_TRUE(Has("ready")) << Received();
  // The last GetWindowPos of the placing loop wrote x, y, w and h.
  EXPECT_EQ(r.Var("x") + " " + r.Var("y") + " " + r.Var("w") + " " + r.Var("h"), "40 50 300 200");
  // Centred in the work area (the whole screen: openbox has no panel).
  EXPECT_EQ(r.Var("cx") + " " + r.Var("cy"), std::to_string((1024 - 300) / 2) + " " + std::to_string((768 - 200) / 2));
  // Centring keeps the 300 by 200 size set just before.
  EXPECT_EQ(r.Var("cw") + " " + r.Var("ch"), "300 200");
  EXPECT_TRUE(Has("text HiX")) << Received();  // Shift made the capital
  // The two ENTERs end the typed line; "Hi", a shifted x, a backspace and "!" give "Hi!".
  EXPECT_TRUE(Has("text Hi!")) << Received();
  // SendMenuCommand is expected to fail with this fixed message.
  EXPECT_EQ(r.Var("menuError"), vl::Msg(334));
  EXPECT_EQ(r.Var("dropError"), "");
  // The dropped path arrives as a file URL with its space percent-encoded: "a b.txt" becomes
  // "a%20b.txt".
  EXPECT_TRUE(Has("drop file://" + dir.path().string() + "/a%20b.txt")) << Received();
  EXPECT_NE(r.Var("disableError").find("X11 cannot disable"), std::string::npos) << r.Var("disableError");
  EXPECT_EQ(r.Var("frontError"), "");
  EXPECT_EQ(r.Var("backError"), "");
  EXPECT_EQ(r.Var("missingError"), vl::Msg(332));
  // CloseApp ended the target with SIGTERM; the exit code follows the 128 plus signal rule, 128 +
  // 15 = 143.
  EXPECT_EQ(r.Var("t.ExitCode"), std::to_string(128 + SIGTERM));
}

// The character written [#1] is one the keyboard cannot give: "a" is typed, then the action stops
// there, so the following SetVar never runs.
TEST_F(ForeignWindows, KeysTheKeyboardCannotGiveStopTheAction) {
  ActionRun r = RunActionText(StartTarget() + "Delay \"1500\"\n"
      "SendKeys \"[t]\" \"a[#1]b\"\nSetVar \"[after]\" \"went on\"");
  EXPECT_TRUE(WaitFor([&] { return Has("text a"); }, 2000)) << Received();
  // The action stopped before closing the target, so the test ends it itself.
  vl::Programs().Terminate(std::atoi(r.Var("t.ProcessID").c_str()), 1000);
  EXPECT_EQ(r.Var("after"), "");
  EXPECT_NE(r.LastError().find(vl::Msg(336)), std::string::npos) << r.LastError();
}

// With DISPLAY unset the command fails with a message naming the missing X11 display. DISPLAY is
// put back right after the run, before the checks.
TEST(ForeignWindowsWithoutX11, SayWhy) {
  const char* d = std::getenv("DISPLAY");
  const std::string old = d ? d : "";
  ::unsetenv("DISPLAY");
  vl::MachineHostsScope machine;
  ActionRun r = RunActionText("GetWindowPos \"sh\" \"x\" \"y\" \"w\" \"h\"");
  if (!old.empty()) ::setenv("DISPLAY", old.c_str(), 1);
  EXPECT_EQ(r.LastError(), "GetWindowPos: Other programs' windows can be reached only on an X11 display; this "
                           "session has none (Wayland or no display).");
}

}  // namespace
