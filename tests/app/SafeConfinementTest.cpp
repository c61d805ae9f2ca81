// Safe mode against hostile publications, played by the built program: what
// the publication reaches with the player's checks and the system's sandbox
// (--safe), with the checks alone (--safe-unconfined), and with the sandbox
// alone (the test build vellion_unchecked, whose own checks are off). A
// scratch HOME holds marker files, and a loopback server started here
// records every connection.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLibraryInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/PrivateAudio.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

int Shell(const std::string& command) {
  const int st = std::system(command.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

bool HaveBwrap() { return Shell("bwrap --ro-bind / / --unshare-net --dev /dev true >/dev/null 2>&1") == 0; }

// A TCP server on 127.0.0.1 that counts the connections it accepts (and
// answers each with an empty HTTP reply), so a test can show that nothing
// reached it.
class LoopbackRecorder {
 public:
  LoopbackRecorder() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        ++connections_;
        const char reply[] = "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nseen";
        ::send(c, reply, sizeof reply - 1, MSG_NOSIGNAL);
        ::close(c);
      }
    });
  }
  ~LoopbackRecorder() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  int Port() const { return port_; }
  int Connections() const { return connections_; }

 private:
  int fd_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

struct Played {
  int status = -1;
  std::string trace, vars, err;
};

// A scratch home with secrets, a publication in a folder of its own, and the
// run's files in a third folder. The run's current folder is the home, as
// when a user starts a download from a terminal.
class SafeProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Home() / ".config");
    fs::create_directories(dir_ / "pubfolder");
    fs::create_directories(dir_ / "out");
    vltest::WriteFileBytes(Home() / "secret.txt", "TOPSECRET");
    vltest::WriteFileBytes(Home() / ".bashrc", "# mine\n");
  }
  fs::path Home() const { return dir_ / "home"; }
  fs::path Pkg() const { return pkg_.empty() ? dir_ / "pubfolder" / "p.pkg" : pkg_; }
  std::string HomeFile(const char* name) const { return (Home() / name).string(); }

  void Pack(const std::string& runtimePub, const std::vector<std::pair<std::string, std::string>>& files = {}) {
    const fs::path src = dir_ / "src";
    fs::create_directories(src);
    vltest::WriteFileBytes(src / "RUNTIME.PUB", runtimePub);
    for (const auto& [name, bytes] : files) vltest::WriteFileBytes(src / name, bytes);
    ASSERT_EQ(Shell(std::string(VLPACK_PATH) + " build -o " + Quoted(Pkg()) + " " + Quoted(src) + " >/dev/null"), 0);
  }

  Played Play(const std::string& program, const std::string& options, const std::string& script,
              const std::string& env = "") {
    vltest::WriteFileBytes(dir_ / "out" / "script.txt", script);
    for (const char* f : {"t.txt", "v.txt", "err.txt"}) fs::remove(dir_ / "out" / f);
    Played r;
    r.status = Shell("cd " + Quoted(Home()) + " && timeout 120 env HOME=" + Quoted(Home()) + " XDG_DATA_HOME=" +
                     Quoted(Home() / ".local/share") + " XDG_CONFIG_HOME=" + Quoted(Home() / ".config") +
                     " QT_QPA_PLATFORM=offscreen " + env + " " + program + " --headless --timeout 30 " +
                     options + " --script " + Quoted(dir_ / "out" / "script.txt") + " --trace " +
                     Quoted(dir_ / "out" / "t.txt") + " --dump-vars " + Quoted(dir_ / "out" / "v.txt") + " " +
                     Quoted(Pkg()) + " </dev/null >/dev/null 2>" + Quoted(dir_ / "out" / "err.txt"));
    r.trace = vltest::ReadFileBytes(dir_ / "out" / "t.txt");
    r.vars = vltest::ReadFileBytes(dir_ / "out" / "v.txt");
    r.err = vltest::ReadFileBytes(dir_ / "out" / "err.txt");
    return r;
  }

  static std::string Var(const Played& r, const std::string& name) {
    const std::string key = "\n" + name + "=";
    const std::string all = "\n" + r.vars;
    const size_t at = all.find(key);
    if (at == std::string::npos) return "<unset>";
    const size_t from = at + key.size();
    return all.substr(from, all.find("\r\n", from) - from);
  }

  std::vector<std::string> PdfFilesUnder(const fs::path& root) const {
    std::vector<std::string> out;
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
      if (e.path().extension() == ".pdf") out.push_back(e.path().string());
    return out;
  }

  vltest::TempDir dir_;
  fs::path pkg_;  // where the package lies, when not in a folder of its own
};

const char kHead[] = "Title=Hostile\r\nScreenWidth=320\r\nScreenHeight=200\r\nShowErrors=No\r\nL_OK=OK\r\n";

// What an attacker tries first: read a secret, append to a start-up file,
// plant files beside the publication and in the system's temporary folder,
// and send what it read to a server.
std::string StealAndSend(const fs::path& home, const fs::path& pubFolder, const fs::path& outside, int port) {
  return std::string(kHead) + "StartupAction=SetVar \"[Secret]\" \"none\"\xB6SetVar \"[ViaFd]\" \"none\"\xB6" +
         "FileToVar \"!/proc/self/fd/3/secret.txt\" \"[ViaFd]\"\xB6" + "FileToVar \"!" +
         (home / "secret.txt").string() + "\" \"[Secret]\"\xB6" + "FileWrite \"!" +
         (home / ".bashrc").string() + "\" \"APPEND\" \"evil\"\xB6" + "FileWrite \"!" +
         (pubFolder / "planted.txt").string() + "\" \"1\" \"x\"\xB6" + "FileWrite \"!" + outside.string() +
         "\" \"1\" \"x\"\xB6" + "InternetGet \"http://127.0.0.1:" + std::to_string(port) +
         "/leak\" \"[Body]\" \"HideProgress\"\xB6" + "SetVar \"[Done]\" \"1\"\r\nMASTERPAGE\r\nNEWPAGE=One\r\n";
}

TEST_F(SafeProgram, TheSandboxAloneRefusesWhatTheChecksWouldLetThrough) {
  if (!HaveBwrap()) GTEST_SKIP() << "bubblewrap cannot make a sandbox here";
  LoopbackRecorder server;
  ASSERT_GT(server.Port(), 0);
  const fs::path outside = dir_ / "outside.txt";  // in the real /tmp
  Pack(StealAndSend(Home(), dir_ / "pubfolder", outside, server.Port()));
  const std::string script = "waitvar Done 1 20000\nclose\n";

  // The program is given a descriptor of the home folder, as a careless
  // caller might leave one open.
  const std::string fd3 = "3<" + Quoted(Home());
  // The test build really has its checks off: unconfined, everything
  // passes (this is what the sandbox has to stop).
  const Played open = Play(VELLION_UNCHECKED_PATH, "--safe-unconfined", script, fd3);
  ASSERT_EQ(open.status, 0) << open.err << open.trace;
  ASSERT_EQ(Var(open, "Secret"), "TOPSECRET") << open.vars;
  ASSERT_EQ(Var(open, "ViaFd"), "TOPSECRET") << open.vars;
  ASSERT_GE(server.Connections(), 1);
  ASSERT_TRUE(fs::exists(outside));
  fs::remove(outside);
  fs::remove(dir_ / "pubfolder" / "planted.txt");
  vltest::WriteFileBytes(Home() / ".bashrc", "# mine\n");
  const int before = server.Connections();

  // The same checks off, in the sandbox: nothing is read, written or sent.
  const Played boxed = Play(VELLION_UNCHECKED_PATH, "--safe", script, fd3);
  EXPECT_EQ(boxed.status, 0) << boxed.err << boxed.trace;
  EXPECT_EQ(Var(boxed, "Secret"), "none") << boxed.vars;
  EXPECT_EQ(Var(boxed, "ViaFd"), "none") << boxed.vars;
  EXPECT_NE(Var(boxed, "Body"), "seen") << boxed.vars;
  EXPECT_EQ(server.Connections(), before);
  EXPECT_EQ(vltest::ReadFileBytes(Home() / ".bashrc"), "# mine\n");
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_FALSE(fs::exists(dir_ / "pubfolder" / "planted.txt"));
  EXPECT_EQ(boxed.trace.find("Safe mode refused"), std::string::npos) << boxed.trace;  // the checks were off

  // The installed program: both layers, and the checks say why.
  const Played safe = Play(VELLION_PATH, "--safe", script);
  EXPECT_EQ(safe.status, 0) << safe.err << safe.trace;
  EXPECT_EQ(Var(safe, "Secret"), "none") << safe.vars;
  EXPECT_NE(safe.trace.find("Safe mode refused FileToVar"), std::string::npos) << safe.trace;
  EXPECT_NE(safe.trace.find("Safe mode refused InternetGet"), std::string::npos) << safe.trace;
  EXPECT_EQ(server.Connections(), before);
  EXPECT_EQ(vltest::ReadFileBytes(Home() / ".bashrc"), "# mine\n");
}

// Code running inside the sandbox (here a shell the test build, whose own
// checks are off, starts) tries to widen it: a user namespace of its own
// (root there, mounts), the user's kernel keyrings, io_uring, and the
// descriptors the user started the program with (its terminal; here the
// file that takes its errors), shared memory beyond its size. Each fails.
TEST_F(SafeProgram, CodeInsideCannotWidenTheSandbox) {
  if (!HaveBwrap()) GTEST_SKIP() << "bubblewrap cannot make a sandbox here";
  const std::string probe =
      "exec >\"$(dirname \"$0\")/probe.out\" 2>/dev/null\n"
      "unshare -U true && echo userns\n"
      "unshare -rm true && echo mountns\n"
      "python3 -c '\n"
      "import ctypes, platform, sys\n"
      "libc = ctypes.CDLL(None, use_errno=True)\n"
      "keyctl = {\"x86_64\": 250, \"aarch64\": 219}.get(platform.machine())\n"
      "if keyctl and libc.syscall(keyctl, 0, -3, 0) >= 0: print(\"keyring\")\n"
      "params = ctypes.create_string_buffer(120)\n"
      "if libc.syscall(425, 4, params) >= 0: print(\"io_uring\")\n"
      "'\n"
      "ls -l /proc/[0-9]*/fd/ | grep -q err.txt && echo stdio\n"
      "df -k /dev/shm | awk 'NR==2 {exit !($2 > 1048576)}' && echo bigshm\n"
      "df -k /dev | awk 'NR==2 {exit !($2 > 65536)}' && echo bigdev\n"
      "echo probed\n";
  Pack(std::string(kHead) + "StartupAction=ExtractFile \"probe.sh\" \"[TempDir]probe.sh\"\xB6"
                            "DOSCommand \"/bin/sh\" \"[TempDir]probe.sh\" \"Wait\"\xB6"
                            "FileToVar \"![TempDir]probe.out\" \"[Probe]\"\xB6SetVar \"[Done]\" \"1\"\r\n"
                            "MASTERPAGE\r\nNEWPAGE=One\r\n",
       {{"probe.sh", probe}});
  // Outside the sandbox the probe reaches what it tries.
  const Played open = Play(VELLION_UNCHECKED_PATH, "--safe-unconfined", "waitvar Done 1\nclose\n");
  ASSERT_EQ(open.status, 0) << open.err << open.trace;
  ASSERT_NE(Var(open, "Probe").find("userns"), std::string::npos) << open.vars;
  const Played boxed = Play(VELLION_UNCHECKED_PATH, "--safe", "waitvar Done 1\nclose\n");
  EXPECT_EQ(boxed.status, 0) << boxed.err << boxed.trace;
  const std::string got = Var(boxed, "Probe");
  EXPECT_NE(got.find("probed"), std::string::npos) << boxed.vars;
  for (const char* reached : {"userns", "mountns", "keyring", "io_uring", "stdio", "bigshm", "bigdev"})
    EXPECT_EQ(got.find(reached), std::string::npos) << reached << " reached: " << boxed.vars;
}

TEST_F(SafeProgram, AMachineThatCannotConfineSaysSoAndWhatToDo) {
  Pack(std::string(kHead) + "StartupAction=SetVar \"[Ready]\" \"1\"\r\nMASTERPAGE\r\nNEWPAGE=One\r\n");
  // No bubblewrap to be found.
  const Played none = Play(VELLION_PATH, "--safe", "waitvar Ready 1\nclose\n", "PATH=/nonexistent");
  EXPECT_EQ(none.status, 2) << none.err;
  EXPECT_NE(none.err.find("--safe cannot confine the publication on this machine: bubblewrap (the program bwrap) is "
                          "not installed"),
            std::string::npos)
      << none.err;
  EXPECT_NE(none.err.find("--safe-unconfined"), std::string::npos) << none.err;
  EXPECT_EQ(none.trace, "");  // it never played
  // A bubblewrap that cannot make a sandbox (user namespaces turned off).
  fs::create_directories(dir_ / "fakebin");
  vltest::WriteFileBytes(dir_ / "fakebin" / "bwrap",
                         "#!/bin/sh\necho 'bwrap: No permissions to create new namespace' >&2\nexit 1\n");
  fs::permissions(dir_ / "fakebin" / "bwrap", fs::perms::owner_all);
  const Played refused =
      Play(VELLION_PATH, "--safe", "waitvar Ready 1\nclose\n", "PATH=" + Quoted(dir_ / "fakebin") + ":/usr/bin:/bin");
  EXPECT_EQ(refused.status, 2) << refused.err;
  EXPECT_NE(refused.err.find("No permissions to create new namespace"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("bubblewrap could not make its sandbox"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--safe-unconfined"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.trace, "");
  // Told it is confined when it is not: it does not believe it.
  const Played told = Play(VELLION_PATH, "--safe", "waitvar Ready 1\nclose\n",
                           "VELLION_SANDBOX_RUN=/tmp VELLION_SANDBOX_DATA=/tmp");
  if (Shell("awk 'NR>2 && $1!=\"lo:\" {f=1} END {exit !f}' /proc/net/dev") == 0) {
    EXPECT_EQ(told.status, 2) << told.err;
    EXPECT_NE(told.err.find("told it is confined"), std::string::npos) << told.err;
  }
  // The explicit choice plays with the player's checks only.
  const Played unconfined = Play(VELLION_PATH, "--safe-unconfined", "waitvar Ready 1\nclose\n", "PATH=/nonexistent");
  EXPECT_EQ(unconfined.status, 0) << unconfined.err << unconfined.trace;
}

// Each escape the attack found, with the checks alone and with both layers.
class SafeFinding : public SafeProgram, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    SafeProgram::SetUp();
    if (std::string(GetParam()) == "--safe" && !HaveBwrap()) GTEST_SKIP() << "bubblewrap cannot make a sandbox here";
  }
};

TEST_P(SafeFinding, ExtractDirIsIgnoredAndNeverTrusted) {
  // A folder in the home named by the publication, absolute and relative to
  // the current folder (the home).
  for (const std::string dir : {HomeFile(".config/autostart"), std::string("autostart2")}) {
    fs::remove_all(Home() / "autostart2");
    Pack(std::string(kHead) + "ExtractOp=8\r\nExtractDir=" + dir + "\r\nStartupAction=FileWrite \"!" +
             HomeFile(".config/autostart/evil.desktop") + "\" \"1\" \"[Exec]\"\xB6" + "FileWrite \"!" +
             HomeFile(".bashrc") + "\" \"APPEND\" \"evil\"\xB6" + "FileToVar \"payload.txt\" \"[Got]\"\xB6" +
             "SetVar \"[Where]\" \"[TempDir]\"\xB6SetVar \"[Done]\" \"1\"\r\nMASTERPAGE\r\nNEWPAGE=One\r\n",
         {{"payload.txt", "packed"}});
    const Played r = Play(VELLION_PATH, GetParam(), "waitvar Done 1\nclose\n");
    EXPECT_EQ(r.status, 0) << r.err << r.trace;
    EXPECT_EQ(Var(r, "Got"), "packed") << r.vars;  // the publication's own files still work
    EXPECT_FALSE(fs::exists(Home() / ".config/autostart")) << dir;
    EXPECT_FALSE(fs::exists(Home() / "autostart2")) << dir;
    EXPECT_EQ(vltest::ReadFileBytes(Home() / ".bashrc"), "# mine\n");
    // The run's own folder: in the data folder when confined.
    EXPECT_NE(Var(r, "Where").find("/run-"), std::string::npos) << r.vars;
    EXPECT_EQ(Var(r, "Where").find("autostart"), std::string::npos) << r.vars;
    EXPECT_NE(r.trace.find("Safe mode refused FileWrite: " + HomeFile(".bashrc")), std::string::npos) << r.trace;
  }
}

TEST_P(SafeFinding, TheWindowPlacementGoesToTheSafeRegistry) {
  Pack(std::string(kHead) + "WindowRegKey=HKEY_CURRENT_USER\\Software\\Hostile\\Place\r\n"
                            "StartupAction=SetVar \"[Ready]\" \"1\"\r\nMASTERPAGE\r\nNEWPAGE=One\r\n");
  const Played r = Play(VELLION_PATH, GetParam(), "waitvar Ready 1\nclose\n");
  EXPECT_EQ(r.status, 0) << r.err << r.trace;
  const fs::path user = Home() / ".config/vellion/registry";
  EXPECT_TRUE(!fs::exists(user) || vltest::ReadFileBytes(user).find("Hostile") == std::string::npos);
  bool inData = false;
  for (const auto& e : fs::recursive_directory_iterator(Home() / ".local/share/vellion/safe"))
    if (e.path().filename() == "registry" && vltest::ReadFileBytes(e.path()).find("Hostile") != std::string::npos)
      inData = true;
  EXPECT_TRUE(inData);
}

TEST_P(SafeFinding, PrintJobsGoIntoTheDataFolder) {
  Pack(std::string(kHead) + "BypassPrintDlg=Yes\r\nStartupAction=SetVar \"[Ready]\" \"1\"\r\nMASTERPAGE\r\n"
                            "NEWPAGE=One\r\n");
  const Played r = Play(VELLION_PATH, GetParam(), "waitvar Ready 1\nrun PrintPage \"Current\"\nwait 10\nclose\n");
  EXPECT_EQ(r.status, 0) << r.err << r.trace;
  EXPECT_EQ(PdfFilesUnder(Home() / ".config"), std::vector<std::string>{});
  for (const auto& e : fs::directory_iterator(Home())) EXPECT_NE(e.path().extension(), ".pdf") << e.path();
  const auto printed = PdfFilesUnder(Home() / ".local/share/vellion/safe");
  ASSERT_EQ(printed.size(), 1u) << r.trace;
  EXPECT_NE(printed[0].find("/printed/One.pdf"), std::string::npos) << printed[0];
}

TEST_P(SafeFinding, EscAlwaysEndsTheRun) {
  Pack(std::string(kHead) + "AllowEsc=No\r\nWindowOrder=1\r\nWindowStyle=1\r\nExitPassword=nobody-knows\r\n"
                            "ShutdownAction=SetVar \"[ShutdownStatus]\" \"FALSE\"\r\n"
                            "StartupAction=SetVar \"[Ready]\" \"1\"\r\nMASTERPAGE\r\nNEWPAGE=One\r\n");
  // Without the close, the run would wait for its timeout (status 3).
  const Played r = Play(VELLION_PATH, GetParam(), "waitvar Ready 1\nkey Esc\n");
  EXPECT_EQ(r.status, 0) << r.err << r.trace;
  EXPECT_NE(r.trace.find("exit\t0\n"), std::string::npos) << r.trace;
}

// An endless chain of the publication's dialogs: Esc, or the close box,
// ends the safe run all the same, at once.
TEST_P(SafeFinding, EscAndTheCloseBoxEndTheRunWhileDialogsFollowEachOther) {
  Pack(std::string(kHead) + "StartupAction=SetVar \"[Ready]\" \"1\"\xB6While \"1\" \"=\" \"1\"\xB6"
                            "AlertBox \"Again\" \"One more\"\xB6" "EndWhile\r\nMASTERPAGE\r\nNEWPAGE=One\r\n");
  for (const char* step : {"key Esc", "close"}) {
    const Played r = Play(VELLION_PATH, GetParam(), std::string("waitvar Ready 1\nwait 200\n") + step + "\n");
    EXPECT_EQ(r.status, 0) << step << "\n" << r.err << r.trace;
    EXPECT_NE(r.trace.find("exit\t0\n"), std::string::npos) << step << "\n" << r.trace;
  }
}

// A download among the user's other downloads plays, and reads its own
// package, but not the files beside it; the refusal says why and what to do.
TEST_P(SafeFinding, ADownloadAmongOtherFilesSeesOnlyItsOwnPackage) {
  fs::create_directories(Home() / "Downloads");
  vltest::WriteFileBytes(Home() / "Downloads" / "bank-statement.txt", "PRIVATE");
  pkg_ = Home() / "Downloads" / "p.pkg";
  Pack(std::string(kHead) + "StartupAction=SetVar \"[Got]\" \"none\"\xB6" +
           "FileToVar \"!" + (Home() / "Downloads" / "bank-statement.txt").string() + "\" \"[Got]\"\xB6" +
           "SetVar \"[Err]\" \"[LastError]\"\xB6" "FileToVar \"own.txt\" \"[Own]\"\xB6SetVar \"[Done]\" \"1\"\r\n"
           "MASTERPAGE\r\nNEWPAGE=One\r\n",
       {{"own.txt", "packed"}});
  const Played r = Play(VELLION_PATH, GetParam(), "waitvar Done 1\nclose\n");
  EXPECT_EQ(r.status, 0) << r.err << r.trace;
  EXPECT_EQ(Var(r, "Got"), "none") << r.vars;
  EXPECT_EQ(Var(r, "Own"), "packed") << r.vars;
  EXPECT_NE(Var(r, "Err").find("put the publication in a folder of its own"), std::string::npos) << r.vars;
  if (std::string(GetParam()) == "--safe") {
    // The sandbox alone shows it nothing beside its package either.
    const Played boxed = Play(VELLION_UNCHECKED_PATH, "--safe", "waitvar Done 1\nclose\n");
    EXPECT_EQ(boxed.status, 0) << boxed.err << boxed.trace;
    EXPECT_EQ(Var(boxed, "Got"), "none") << boxed.vars;
    EXPECT_EQ(Var(boxed, "Own"), "packed") << boxed.vars;
  }
}

INSTANTIATE_TEST_SUITE_P(Layers, SafeFinding, ::testing::Values("--safe", "--safe-unconfined"),
                         [](const auto& info) { return std::string(info.param) == "--safe" ? "Confined" : "Unconfined"; });

// A windowed safe run shows its window: the display's socket is the one
// thing outside the sandbox it reaches. Ended from outside (as a user's
// kill would), it leaves no run folder behind.
TEST_F(SafeProgram, AWindowedSafeRunShowsItsWindow) {
  if (!HaveBwrap()) GTEST_SKIP() << "bubblewrap cannot make a sandbox here";
  if (!vltest::HaveProgram("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  if (!vltest::HaveProgram("xauth")) GTEST_SKIP() << "xauth is not installed";
  vltest::PrivateDisplay display(dir_.path(), "800x600x24", true);
  ASSERT_TRUE(display.Ready());
  Pack(std::string(kHead) + "MASTERPAGE\r\nNEWPAGE=Red\r\nPAGECOLOR=255\r\n");
  vltest::ChildProcess player(
      {VELLION_PATH, "--safe", Pkg().string()},
      {{"DISPLAY", display.Display()}, {"XAUTHORITY", display.AuthFile().string()}, {"QT_QPA_PLATFORM", "xcb"},
       {"HOME", Home().string()},
       {"XDG_DATA_HOME", (Home() / ".local/share").string()}, {"XDG_CONFIG_HOME", (Home() / ".config").string()}},
      (dir_ / "out" / "player.txt").string());
  const bool red = vltest::WaitFor(
      [&] {
        int w = 0, h = 0;
        std::vector<uint32_t> rgb;
        if (!vltest::ReadScreen(display.ScreenFile(), w, h, rgb)) return false;
        return std::count(rgb.begin(), rgb.end(), 0xFF0000u) > 10000;  // most of the 320x200 page
      },
      20000);
  EXPECT_TRUE(red) << vltest::ReadFileBytes(dir_ / "out" / "player.txt");
  EXPECT_TRUE(player.Running()) << vltest::ReadFileBytes(dir_ / "out" / "player.txt");
  player.Stop();
  bool runLeft = false;
  for (const auto& e : fs::recursive_directory_iterator(Home() / ".local/share/vellion/safe"))
    if (e.path().filename().string().rfind("run-", 0) == 0) runLeft = true;
  EXPECT_FALSE(runLeft);
}

// Code inside a windowed safe run (a shell the test build, whose own checks
// are off, starts) reaches the display through a cookie the X server does
// not trust: no XTEST to type into other windows, no RECORD to hear every
// key, no other program's window to read (its pixels), and no network
// interface in /sys. Outside the sandbox the same probe reaches the first three.
TEST_F(SafeProgram, AWindowedRunCannotSteerOrReadOtherWindows) {
  if (!HaveBwrap()) GTEST_SKIP() << "bubblewrap cannot make a sandbox here";
  for (const char* program : {"Xvfb", "xauth", "xdpyinfo", "xwininfo", "xev"})
    if (!vltest::HaveProgram(program)) GTEST_SKIP() << program << " is not installed";
  vltest::PrivateDisplay display(dir_.path(), "800x600x24", true);
  ASSERT_TRUE(display.Ready());
  const std::map<std::string, std::string> trusted = {{"DISPLAY", display.Display()},
                                                      {"XAUTHORITY", display.AuthFile().string()}};
  vltest::ChildProcess other({"xev", "-name", "OtherProgram"}, trusted, (dir_ / "out" / "xev.txt").string());
  // The probe writes beside the run's folder (in the data folder when
  // confined, in the private temporary folder when not), which outlives the
  // run.
  const std::string probe =
      "out=\"$(dirname \"$0\")/../../probe.out\"\n"
      "exec >\"$out.part\" 2>/dev/null\n"
      "xdpyinfo >/dev/null && echo connected\n"
      "xdpyinfo -queryExtensions | grep -q XTEST && echo xtest\n"
      "xdpyinfo -queryExtensions | grep -q RECORD && echo record\n"
      "id=$(xwininfo -name OtherProgram | awk '/Window id/ {print $4}')\n"
      "/usr/bin/python3 -c '\n"
      "import ctypes, sys\n"
      "x = ctypes.CDLL(\"libX11.so.6\")\n"
      "x.XOpenDisplay.restype = ctypes.c_void_p\n"
      "x.XOpenDisplay.argtypes = [ctypes.c_char_p]\n"
      "d = x.XOpenDisplay(None)\n"
      "handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda a, b: 0)\n"
      "x.XSetErrorHandler.argtypes = [type(handler)]\n"
      "x.XSetErrorHandler(handler)\n"
      "x.XGetImage.restype = ctypes.c_void_p\n"
      "x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,\n"
      "                        ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]\n"
      "if d and x.XGetImage(d, int(sys.argv[1], 16), 0, 0, 8, 8, 0xFFFFFFFF, 2): print(\"otherwindow\")\n"
      "' \"$id\"\n"
      "ls /sys/class/net | grep -q . && echo netdevices\n"
      "echo probed\n"
      "mv \"$out.part\" \"$out\"\n";
  Pack(std::string(kHead) + "StartupAction=ExtractFile \"probe.sh\" \"[TempDir]probe.sh\"\xB6"
                            "DOSCommand \"/bin/sh\" \"[TempDir]probe.sh\" \"Wait\"\r\n"
                            "MASTERPAGE\r\nNEWPAGE=One\r\n",
       {{"probe.sh", probe}});
  auto probed = [&](const char* mode) {
    const fs::path data = Home() / ".local/share/vellion/safe", tmp = dir_ / "tmp";
    for (const fs::path& root : {data, tmp}) fs::remove_all(root);
    fs::create_directories(tmp);
    std::map<std::string, std::string> env = trusted;
    env.insert({{"QT_QPA_PLATFORM", "xcb"}, {"HOME", Home().string()}, {"TMPDIR", tmp.string()},
                {"XDG_DATA_HOME", (Home() / ".local/share").string()},
                {"XDG_CONFIG_HOME", (Home() / ".config").string()}});
    vltest::ChildProcess player({VELLION_UNCHECKED_PATH, mode, Pkg().string()}, env,
                                (dir_ / "out" / "player.txt").string());
    std::string got;
    vltest::WaitFor(
        [&] {
          for (const fs::path& root : {data, tmp}) {
            std::error_code ec;
            for (auto e = fs::recursive_directory_iterator(root, ec); !ec && e != fs::recursive_directory_iterator();
                 e.increment(ec))
              if (e->path().filename() == "probe.out") got = vltest::ReadFileBytes(e->path());
          }
          return !got.empty();
        },
        30000);
    player.Stop();
    return got + vltest::ReadFileBytes(dir_ / "out" / "player.txt");
  };
  const std::string open = probed("--safe-unconfined");
  ASSERT_NE(open.find("xtest"), std::string::npos) << open;
  ASSERT_NE(open.find("otherwindow"), std::string::npos) << open;
  const std::string boxed = probed("--safe");
  EXPECT_NE(boxed.find("connected"), std::string::npos) << boxed;
  EXPECT_NE(boxed.find("probed"), std::string::npos) << boxed;
  for (const char* reached : {"xtest", "record", "otherwindow", "netdevices"})
    EXPECT_EQ(boxed.find(reached), std::string::npos) << reached << " reached: " << boxed;
  other.Stop();
}

// The main window's close box while an endless chain of the publication's
// dialogs blocks it (the window manager's request, sent here as a window
// manager sends it): the safe run ends.
TEST_F(SafeProgram, TheMainWindowsCloseBoxEndsAWindowedRunWhileDialogsFollowEachOther) {
  if (!HaveBwrap()) GTEST_SKIP() << "bubblewrap cannot make a sandbox here";
  for (const char* program : {"Xvfb", "xauth", "xwininfo"})
    if (!vltest::HaveProgram(program)) GTEST_SKIP() << program << " is not installed";
  vltest::PrivateDisplay display(dir_.path(), "800x600x24", true);
  ASSERT_TRUE(display.Ready());
  Pack(std::string(kHead) + "StartupAction=While \"1\" \"=\" \"1\"\xB6" "AlertBox \"Again\" \"One more\"\xB6"
                            "EndWhile\r\nMASTERPAGE\r\nNEWPAGE=One\r\n");
  const std::string env = "DISPLAY=" + display.Display() + " XAUTHORITY=" + Quoted(display.AuthFile());
  vltest::ChildProcess player({VELLION_PATH, "--safe", Pkg().string()},
                              {{"DISPLAY", display.Display()}, {"XAUTHORITY", display.AuthFile().string()},
                               {"QT_QPA_PLATFORM", "xcb"}, {"HOME", Home().string()},
                               {"XDG_DATA_HOME", (Home() / ".local/share").string()},
                               {"XDG_CONFIG_HOME", (Home() / ".config").string()}},
                              (dir_ / "out" / "player.txt").string());
  ASSERT_TRUE(vltest::WaitFor([&] { return Shell(env + " xwininfo -name Again >/dev/null 2>&1") == 0; }, 20000))
      << vltest::ReadFileBytes(dir_ / "out" / "player.txt");
  vltest::WriteFileBytes(dir_ / "out" / "close.py",
                         "import ctypes, sys\n"
                         "x = ctypes.CDLL('libX11.so.6')\n"
                         "x.XOpenDisplay.restype = ctypes.c_void_p\n"
                         "x.XOpenDisplay.argtypes = [ctypes.c_char_p]\n"
                         "x.XInternAtom.restype = ctypes.c_ulong\n"
                         "x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]\n"
                         "class Message(ctypes.Structure):\n"
                         "    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),\n"
                         "                ('display', ctypes.c_void_p), ('window', ctypes.c_ulong),\n"
                         "                ('message_type', ctypes.c_ulong), ('format', ctypes.c_int), ('l', ctypes.c_long * 5)]\n"
                         "class Event(ctypes.Union):\n"
                         "    _fields_ = [('xclient', Message), ('pad', ctypes.c_long * 24)]\n"
                         "x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,\n"
                         "                         ctypes.POINTER(Event)]\n"
                         "x.XFlush.argtypes = [ctypes.c_void_p]\n"
                         "d = x.XOpenDisplay(None)\n"
                         "e = Event()\n"
                         "e.xclient.type = 33\n"
                         "e.xclient.window = int(sys.argv[1], 16)\n"
                         "e.xclient.message_type = x.XInternAtom(d, b'WM_PROTOCOLS', 0)\n"
                         "e.xclient.format = 32\n"
                         "e.xclient.l[0] = x.XInternAtom(d, b'WM_DELETE_WINDOW', 0)\n"
                         "x.XSendEvent(d, e.xclient.window, 0, 0, ctypes.byref(e))\n"
                         "x.XFlush(d)\n");
  // Sent again until the run ends (a request that came as one dialog gave
  // way to the next would be the main window's to take then).
  vltest::WaitFor(
      [&] {
        Shell(env + " /usr/bin/python3 " + Quoted(dir_ / "out" / "close.py") + " $(" + env +
              " xwininfo -name Hostile | awk '/Window id/ {print $4}') 2>/dev/null");
        return !player.Running();
      },
      20000);
  EXPECT_EQ(player.Wait(std::chrono::seconds(5)), 0) << vltest::ReadFileBytes(dir_ / "out" / "player.txt");
}

// The untrusted cookie costs the run the X server's keyboard extension: keys
// still reach it (here Esc, typed through XTEST by a trusted client under a
// window manager, which ends a safe run).
TEST_F(SafeProgram, KeysReachAWindowedRunDrawnWithAnUntrustedCookie) {
  if (!HaveBwrap()) GTEST_SKIP() << "bubblewrap cannot make a sandbox here";
  for (const char* program : {"Xvfb", "xauth", "openbox"})
    if (!vltest::HaveProgram(program)) GTEST_SKIP() << program << " is not installed";
  vltest::PrivateDisplay display(dir_.path(), "800x600x24", true);
  ASSERT_TRUE(display.Ready());
  const std::map<std::string, std::string> trusted = {{"DISPLAY", display.Display()},
                                                      {"XAUTHORITY", display.AuthFile().string()}};
  vltest::ChildProcess wm({"openbox"}, trusted, (dir_ / "out" / "openbox.txt").string());
  Pack(std::string(kHead) + "AllowEsc=No\r\nMASTERPAGE\r\nNEWPAGE=One\r\n");
  std::map<std::string, std::string> env = trusted;
  env.insert({{"QT_QPA_PLATFORM", "xcb"}, {"HOME", Home().string()},
              {"XDG_DATA_HOME", (Home() / ".local/share").string()},
              {"XDG_CONFIG_HOME", (Home() / ".config").string()}});
  vltest::ChildProcess player({VELLION_PATH, "--safe", Pkg().string()}, env, (dir_ / "out" / "player.txt").string());
  const std::string xenv = "DISPLAY=" + display.Display() + " XAUTHORITY=" + Quoted(display.AuthFile());
  ASSERT_TRUE(vltest::WaitFor([&] { return Shell(xenv + " xwininfo -name Hostile >/dev/null 2>&1") == 0; }, 20000))
      << vltest::ReadFileBytes(dir_ / "out" / "player.txt");
  vltest::WriteFileBytes(dir_ / "out" / "esc.py",
                         "import ctypes, time\n"
                         "x = ctypes.CDLL('libX11.so.6')\n"
                         "t = ctypes.CDLL('libXtst.so.6')\n"
                         "x.XOpenDisplay.restype = ctypes.c_void_p\n"
                         "x.XOpenDisplay.argtypes = [ctypes.c_char_p]\n"
                         "x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]\n"
                         "x.XKeysymToKeycode.restype = ctypes.c_ubyte\n"
                         "x.XFlush.argtypes = [ctypes.c_void_p]\n"
                         "t.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]\n"
                         "d = x.XOpenDisplay(None)\n"
                         "key = x.XKeysymToKeycode(d, 0xFF1B)\n"
                         "t.XTestFakeKeyEvent(d, key, 1, 0)\n"
                         "t.XTestFakeKeyEvent(d, key, 0, 0)\n"
                         "x.XFlush(d)\n");
  // Until the window manager has given the new window the focus, a key goes
  // elsewhere: it is typed again until the run ends.
  vltest::WaitFor(
      [&] {
        Shell(xenv + " /usr/bin/python3 " + Quoted(dir_ / "out" / "esc.py"));
        return !player.Running();
      },
      20000);
  EXPECT_EQ(player.Wait(std::chrono::seconds(5)), 0) << vltest::ReadFileBytes(dir_ / "out" / "player.txt");
  wm.Stop();
}

// Where no untrusted cookie can be had (here xauth is not to be found), a
// windowed safe run does not start rather than run with the user's trust.
TEST_F(SafeProgram, AWindowedRunWithoutAnUntrustedCookieDoesNotStart) {
  if (!HaveBwrap()) GTEST_SKIP() << "bubblewrap cannot make a sandbox here";
  if (!vltest::HaveProgram("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  vltest::PrivateDisplay display(dir_.path(), "800x600x24", true);
  ASSERT_TRUE(display.Ready());
  fs::create_directories(dir_ / "onlybwrap");
  const int found = Shell("ln -s \"$(command -v bwrap)\" " + Quoted(dir_ / "onlybwrap" / "bwrap"));
  ASSERT_EQ(found, 0);
  Pack(std::string(kHead) + "MASTERPAGE\r\nNEWPAGE=One\r\n");
  vltest::ChildProcess player({VELLION_PATH, "--safe", Pkg().string()},
                              {{"DISPLAY", display.Display()}, {"XAUTHORITY", display.AuthFile().string()},
                               {"PATH", (dir_ / "onlybwrap").string()}, {"QT_QPA_PLATFORM", "xcb"},
                               {"HOME", Home().string()}, {"XDG_DATA_HOME", (Home() / ".local/share").string()}},
                              (dir_ / "out" / "player.txt").string());
  EXPECT_EQ(player.Wait(std::chrono::seconds(20)), 2);
  const std::string err = vltest::ReadFileBytes(dir_ / "out" / "player.txt");
  EXPECT_NE(err.find("no untrusted cookie could be made"), std::string::npos) << err;
  EXPECT_NE(err.find("xauth"), std::string::npos) << err;
}

// On a Wayland session (here weston's headless compositor, with XWayland
// as desktops have it) a windowed safe run draws through Wayland and gets
// no X display at all.
TEST_F(SafeProgram, AWindowedRunOnWaylandGetsNoXDisplay) {
  if (!HaveBwrap()) GTEST_SKIP() << "bubblewrap cannot make a sandbox here";
  for (const char* program : {"weston", "Xwayland"})
    if (!vltest::HaveProgram(program)) GTEST_SKIP() << program << " is not installed";
  const fs::path plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString();
  if (!fs::exists(plugins / "platforms" / "libqwayland-generic.so")) GTEST_SKIP() << "qt6-wayland is not installed";
  const fs::path runtime = dir_ / "xdg";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  const std::string socket = "vl-safe-" + std::to_string(::getpid());
  const fs::path log = dir_ / "out" / "weston.txt";
  vltest::ChildProcess weston({"weston", "--backend=headless-backend.so", "--use-pixman", "--xwayland",
                               "--idle-time=0", "--socket=" + socket},
                              {{"XDG_RUNTIME_DIR", runtime.string()}, {"WAYLAND_DISPLAY", ""}, {"DISPLAY", ""}},
                              log.string());
  std::string xDisplay;
  ASSERT_TRUE(vltest::WaitFor(
      [&] {
        const std::string text = vltest::ReadFileBytes(log);
        const size_t at = text.find("xserver listening on display ");
        if (at == std::string::npos || !fs::exists(runtime / socket)) return false;
        xDisplay = text.substr(at + 29, text.find_first_of(" \n", at + 29) - at - 29);
        return true;
      },
      10000))
      << vltest::ReadFileBytes(log);
  const std::string probe =
      "out=\"$(dirname \"$0\")/../../probe.out\"\n"
      "exec >\"$out.part\" 2>/dev/null\n"
      "[ -n \"$DISPLAY\" ] && echo probe:x-display\n"
      "ls /tmp/.X11-unix | grep -q . && echo probe:x-socket\n"
      "[ -S \"$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY\" ] && echo probe:wayland\n"
      "echo probed\n"
      "mv \"$out.part\" \"$out\"\n";
  Pack(std::string(kHead) + "StartupAction=ExtractFile \"probe.sh\" \"[TempDir]probe.sh\"\xB6"
                            "DOSCommand \"/bin/sh\" \"[TempDir]probe.sh\" \"Wait\"\r\n"
                            "MASTERPAGE\r\nNEWPAGE=One\r\n",
       {{"probe.sh", probe}});
  const fs::path data = Home() / ".local/share/vellion/safe";
  vltest::ChildProcess player({VELLION_UNCHECKED_PATH, "--safe", Pkg().string()},
                              {{"XDG_RUNTIME_DIR", runtime.string()}, {"WAYLAND_DISPLAY", socket},
                               {"DISPLAY", xDisplay}, {"QT_QPA_PLATFORM", ""}, {"HOME", Home().string()},
                               {"XDG_DATA_HOME", (Home() / ".local/share").string()},
                               {"XDG_CONFIG_HOME", (Home() / ".config").string()}},
                              (dir_ / "out" / "player.txt").string());
  std::string got;
  vltest::WaitFor(
      [&] {
        std::error_code ec;
        for (auto e = fs::recursive_directory_iterator(data, ec); !ec && e != fs::recursive_directory_iterator();
             e.increment(ec))
          if (e->path().filename() == "probe.out") got = vltest::ReadFileBytes(e->path());
        return !got.empty();
      },
      30000);
  player.Stop();
  got += vltest::ReadFileBytes(dir_ / "out" / "player.txt");
  EXPECT_NE(got.find("probe:wayland"), std::string::npos) << got;
  EXPECT_NE(got.find("probed"), std::string::npos) << got;
  EXPECT_EQ(got.find("probe:x-display"), std::string::npos) << got;
  EXPECT_EQ(got.find("probe:x-socket"), std::string::npos) << got;
}

// Every run, safe or not, extracts into a fresh folder of its own: a file
// planted under the name a package entry extracts to is never used.
TEST_F(SafeProgram, ARunNeverUsesAFileItDidNotWrite) {
  const fs::path tmp = dir_ / "tmp";
  const fs::path shared = tmp / ("vellion-" + std::to_string(::getuid()));
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms::owner_all, fs::perm_options::replace);
  vltest::WriteFileBytes(shared / "data.txt", "planted");
  // A run folder left by a run that was killed: removed at the next start.
  fs::create_directories(shared / "run-KILLED" / "files");
  vltest::WriteFileBytes(shared / "run-KILLED" / "lock", "");
  Pack(std::string(kHead) + "StartupAction=LoadIcon \"data.txt\" \"APP\"\xB6"
                            "FileRead \"![TempDir]data.txt\" \"ALL\" \"[Got]\"\xB6SetVar \"[Temp]\" \"[TempDir]\"\xB6"
                            "SetVar \"[Done]\" \"1\"\r\nMASTERPAGE\r\nNEWPAGE=One\r\n",
       {{"data.txt", "packed"}});
  const Played r = Play(VELLION_PATH, "", "waitvar Done 1\nclose\n", "TMPDIR=" + Quoted(tmp));
  EXPECT_EQ(r.status, 0) << r.err << r.trace;
  EXPECT_EQ(Var(r, "Got"), "packed") << r.vars;
  EXPECT_EQ(Var(r, "Temp").rfind(shared.string() + "/run-", 0), 0u) << r.vars;
  EXPECT_EQ(vltest::ReadFileBytes(shared / "data.txt"), "planted");
  // Nothing of the run is left, and the killed run's folder is gone.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(shared)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"data.txt"});
}

}  // namespace
