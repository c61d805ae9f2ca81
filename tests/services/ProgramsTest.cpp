// Other programs: command lines split as Windows programs split them, the
// command interpreter's words as shell commands, and Run, DOSCommand,
// IsAppRunning and CloseApp against real programs (shell scripts written by
// the test, /bin/sh, sleep).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/WinPath.h"
#include "runtime/Global.h"
#include "runtime/Messages.h"
#include "services/CommandLine.h"
#include "services/MachineHosts.h"
#include "services/ProgramHost.h"
#include "services/SendKeys.h"
#include "support/ActionRunner.h"
#include "support/TestSupport.h"

using namespace vltest;
namespace fs = std::filesystem;

namespace {

TEST(CommandLineSplit, FollowsTheWindowsRuntimeRules) {
  struct Case {
    const char* text;
    std::vector<std::string> want;
  } cases[] = {
      {"", {}},
      {"  a  b\tc ", {"a", "b", "c"}},
      {"\"a b\" c", {"a b", "c"}},
      {"'a b'", {"'a", "b'"}},                        // a single quote is ordinary
      {"x\"a b\"y", {"xa by"}},                       // quotes group inside a word
      {"\"unclosed rest  of it", {"unclosed rest  of it"}},
      {"C:\\dir\\ \"\\\"q\\\"\"", {"C:\\dir\\", "\"q\""}},  // \" is a quote, other \ stay
      {"\"a\\\\\" b", {"a\\", "b"}},                  // 2n backslashes before a quote: n
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},         // "" inside quotes is one quote
      {"\"\"", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(vl::SplitCommandLine(c.text), c.want) << c.text;
}

TEST(CommandLineSplit, InternalWordsAndQuoting) {
  for (const char* w : {"dir", "DIR", "Copy", "rd", "vol", "chcp"}) EXPECT_TRUE(vl::IsInternalCommandWord(w)) << w;
  for (const char* w : {"", "di", "dir.exe", "notepad", "IR"}) EXPECT_FALSE(vl::IsInternalCommandWord(w)) << w;
  EXPECT_EQ(vl::QuoteIfNeeded("a b"), "\"a b\"");
  EXPECT_EQ(vl::QuoteIfNeeded("\"a b\""), "\"a b\"");
}

TEST(DosCommands, BecomeQuotedShellCommands) {
  auto host = [](const vl::AnsiString& n) { return "/h/" + vl::ReplaceAll(n, "\\", "/"); };
  struct Case {
    const char* word;
    const char* params;
    const char* want;
  } cases[] = {
      {"DIR", "/B *.txt > list.txt", "ls -1 -- '/h/'*'.txt' > '/h/list.txt'"},
      {"dir", "", "ls -l --"},
      {"DIR", "/S /A sub", "ls -lR -a -- '/h/sub'"},
      {"TYPE", "\"a b.txt\" >> out.txt", "cat -- '/h/a b.txt' >> '/h/out.txt'"},
      {"COPY", "/Y a.txt b.txt", "cp -- '/h/a.txt' '/h/b.txt'"},
      {"COPY", "a.txt", "cp -- '/h/a.txt' ."},
      {"DEL", "*.tmp", "rm -f -- '/h/'*'.tmp'"},
      {"REN", "d\\a.txt b.txt", "mv -- '/h/d/a.txt' '/h/d/b.txt'"},
      {"MD", "x\\y", "mkdir -p -- '/h/x/y'"},
      {"RD", "/S /Q x", "rm -rf -- '/h/x'"},
      {"RMDIR", "x", "rmdir -- '/h/x'"},
      {"CD", "", "pwd"},
      {"DATE", "/T", "date +%x"},
      {"TREE", "/F sub", "find '/h/sub'"},
      {"TREE", "", "find . -type d"},
      {"VER", "", "uname -sr"},
      // Nothing the publication wrote is shell syntax.
      {"TYPE", "a;rm -rf ~ $(x) `y` 'q'", "cat -- '/h/a;rm' '/h/-rf' '/h/~' '/h/$(x)' '/h/`y`' '/h/'\\''q'\\'''"},
      {"DIR", "2> err.txt < in.txt", "ls -l -- 2> '/h/err.txt' < '/h/in.txt'"},
      {"NOTEPAD", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(vl::DosCommandToShell(c.word, c.params, host), c.want) << c.word << " " << c.params;
}

TEST(SendKeysText, ParsesKeysNamesModifiersAndErrors) {
  using vl::KeyStroke;
  auto strokes = [](const char* text) {
    std::string s;
    const vl::SendKeysResult r = vl::ParseSendKeys(text);
    for (const KeyStroke& k : r.strokes) {
      if (!s.empty()) s += " ";
      s += k.down ? "+" : "-";
      s += k.vk ? std::to_string(k.vk) + (k.extended ? "e" : "") : std::string(1, static_cast<char>(k.ch));
    }
    if (r.error) s += " ! " + std::to_string(r.error);
    return s;
  };
  EXPECT_EQ(strokes("ab"), "+a -a +b -b");
  EXPECT_EQ(strokes("{ENTER 3}"), "+13 -13 +13 -13 +13 -13");
  EXPECT_EQ(strokes("~{x}"), "+13 -13 +x -x");
  EXPECT_EQ(strokes("(+)"), "+( -( ++ -+ +) -)");  // typed, not grouped
  EXPECT_EQ(strokes("{{}{}}"), "+{ -{ +} -}");
  EXPECT_EQ(strokes("{del}{Left 2}"), "+46e -46e +37e -37e +37e -37e");
  EXPECT_EQ(strokes("{ShiftDn}ab{ShiftUp}c"), "+16 +a -a +b -b -16 +c -c");
  EXPECT_EQ(strokes("{CTRLDN}s"), "+17 +s -s -17");  // an unclosed group is closed at the end
  // An accented letter: Alt and its code on the keypad.
  EXPECT_EQ(strokes("\xE9"), "+18 +96 -96 +98 -98 +99 -99 +99 -99 -18");
  // Errors stop where they are; what came before is sent.
  EXPECT_EQ(strokes("a{ENTER"), "+a -a ! -14");
  EXPECT_EQ(strokes("a{NOSUCHKEY}b"), "+a -a ! -13");
  EXPECT_EQ(strokes("a\x01"), "+a -a ! -13");
  // Repeats are capped.
  EXPECT_EQ(vl::ParseSendKeys("{ENTER 99999}").strokes.size(), 2u * vl::kMaxKeyRepeat);
  EXPECT_EQ(vl::ParseSendKeys("{a -5}").strokes.size(), 0u);
}

// Real programs: scripts in a folder of the test's own, run through the
// action language.
class Programs : public ::testing::Test {
 protected:
  // The real network and processes: these tests are about them.
  vl::MachineHostsScope machine_;
  void SetUp() override {
    old_ = fs::current_path();
    fs::current_path(dir.path());
    // Names of their own, so that no other process on the machine answers.
    tag_ = std::to_string(::getpid() % 100000);
  }
  void TearDown() override {
    fs::current_path(old_);
    vl::Programs().ReapUnwatched();
  }
  // A script named NAME in the folder; its full path in the action's form.
  std::string Script(const std::string& name, const std::string& body, const char* interpreter = "/bin/sh") {
    const fs::path p = dir.path() / name;
    WriteFileBytes(p, std::string("#!") + interpreter + "\n" + body + "\n");
    fs::permissions(p, fs::perms::owner_all);
    return p.string();
  }
  std::string Read(const std::string& name) { return ReadFileBytes(dir.path() / name); }
  // A program that waits until it is ended. It never forks: a shell's
  // background child bears the script's name until it has started its own
  // program, so a name lookup right after CloseApp could see it.
  static constexpr const char* kSleeper =
      "import signal, sys, time\n"
      "signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))\n"
      "time.sleep(30)";
  static constexpr const char* kPython = "/usr/bin/python3";

  TempDir dir;
  fs::path old_;
  std::string tag_;
};

TEST_F(Programs, RunWaitGivesTheExitCodeAndTheSplitArguments) {
  const std::string s = Script("args.sh", "for a in \"$@\"; do echo \"[$a]\"; done > out.txt; exit 3");
  ActionRun r = RunActionText("Run \"" + s + "\" \"one [#34]two three[#34] 'q' x[#34]\" \"Wait\" \"\" \"prog\"");
  EXPECT_EQ(Read("out.txt"), "[one]\n[two three]\n['q']\n[x]\n");
  EXPECT_EQ(r.Var("prog.ExitCode"), "3");
  EXPECT_EQ(r.Var("prog"), "");  // a waited program is not tracked
  EXPECT_EQ(r.LastError(), "");
  ASSERT_EQ(r.TraceOf("program").size(), 1u);
  EXPECT_EQ(r.TraceOf("program")[0], "program\t\"" + s + "\" one \"two three\" 'q' x\"");
}

TEST_F(Programs, TrackedProgramIsFoundByNumberAndNameAndClosed) {
  const std::string name = "vlt" + tag_ + ".sh";
  const std::string s = Script(name, kSleeper, kPython);
  ActionRun r = RunActionText("Run \"" + s + "\" \"\" \"\" \"\" \"prog\"\n"
                              "IsAppRunning \"[prog]\" \"byNumber\"\n"
                              "IsAppRunning \"" + name + "\" \"byName\"\n"
                              "SetVar \"[pid]\" \"[prog.ProcessID]\"\nSetVar \"[num]\" \"[prog]\"\n"
                              "CloseApp \"[prog]\" \"\"\n"
                              "SetVar \"[closeError]\" \"[LastError]\"\n"
                              "IsAppRunning \"" + name + "\" \"after\"\n"
                              "IsAppRunning \"[num]\" \"afterNumber\"");
  EXPECT_EQ(r.Var("byNumber"), "True");
  EXPECT_EQ(r.Var("byName"), "True");
  EXPECT_EQ(r.Var("closeError"), "");
  EXPECT_EQ(r.Var("after"), "False");
  EXPECT_EQ(r.Var("afterNumber"), "False");
  EXPECT_EQ(r.Var("prog.ExitCode"), std::to_string(128 + SIGTERM));
  EXPECT_EQ(r.Var("prog.ProcessID"), "");
  const int pid = std::atoi(r.Var("pid").c_str());
  ASSERT_GT(pid, 0);
  EXPECT_NE(::kill(pid, 0), 0);  // ended and reaped: no zombie left
}

TEST_F(Programs, UntrackedProgramIsFoundOnlyByNameAndRunOnceAttaches) {
  const std::string name = "vlu" + tag_ + ".sh";
  const std::string s = Script(name, kSleeper, kPython);
  ActionRun r = RunActionText("Run \"" + s + "\" \"\" \"\"\n"
                              "IsAppRunning \"99999\" \"byNumber\"\n"
                              "IsAppRunning \"" + name + "\" \"byName\"\n"
                              "Run \"" + s + "\" \"\" \"RunOnce\" \"\" \"again\"\n"
                              "SetVar \"[againPid]\" \"[again.ProcessID]\"\n"
                              "CloseApp \"" + name + "\" \"\"\n"
                              "IsAppRunning \"" + name + "\" \"after\"\n"
                              "CloseApp \"" + name + "\" \"\"");
  EXPECT_EQ(r.Var("byNumber"), "False");
  EXPECT_EQ(r.Var("byName"), "True");
  EXPECT_EQ(r.TraceOf("program").size(), 1u);  // RunOnce found it running
  EXPECT_NE(r.Var("againPid"), "");
  EXPECT_EQ(r.Var("again.ExitCode"), std::to_string(128 + SIGTERM));
  EXPECT_EQ(r.Var("after"), "False");
  EXPECT_EQ(r.LastError(), vl::Msg(332));
}

TEST_F(Programs, OtherUsersProcessesAreNeverSeenOrEnded) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to start a process as another user";
  const std::string name = "vlo" + tag_;
  const fs::path bin = fs::temp_directory_path() / name;
  fs::copy_file("/bin/sleep", bin, fs::copy_options::overwrite_existing);
  fs::permissions(bin, fs::perms::all);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(1);
    ::execl(bin.c_str(), name.c_str(), "30", nullptr);
    _exit(1);
  }
  ::usleep(100000);
  ActionRun r = RunActionText("IsAppRunning \"" + name + "\" \"seen\"\nCloseApp \"" + name + "\" \"\"");
  EXPECT_EQ(r.Var("seen"), "False");
  EXPECT_EQ(r.LastError(), vl::Msg(332));
  EXPECT_EQ(::kill(pid, 0), 0);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  fs::remove(bin);
}

TEST_F(Programs, DosCommandRunsTheShellEquivalent) {
  WriteFileBytes(dir.path() / "b.txt", "B");
  WriteFileBytes(dir.path() / "a.txt", "A");
  ActionRun r = RunActionText("DOSCommand \"DIR\" \"/B *.txt > list.txt\" \"Wait\"\n"
                              "DOSCommand \"type\" \"a.txt b.txt > ab.txt\" \"Wait\"\n"
                              "DOSCommand \"REN\" \"ab.txt [#34]c d.txt[#34]\" \"Wait\"");
  EXPECT_EQ(Read("list.txt"), "a.txt\nb.txt\n");
  EXPECT_EQ(Read("c d.txt"), "AB");
  ASSERT_EQ(r.TraceOf("program").size(), 3u);
  EXPECT_EQ(r.TraceOf("program")[0], "program\t\"/bin/sh\" /CDIR /B *.txt > list.txt");
}

TEST_F(Programs, FailuresSayWhy) {
  ActionRun r = RunActionText("Run \"no-such-program-here\" \"\" \"\"\nSetVar \"[e1]\" \"[LastError]\"\n"
                              "Run \"" + dir.path().string() + "/nofolder/x\" \"\" \"\"\nSetVar \"[e2]\" \"[LastError]\"\n"
                              "Run \"\" \"\" \"\"\nSetVar \"[e3]\" \"[LastError]\"\n"
                              "CloseApp \"424242\" \"\"\nSetVar \"[e4]\" \"[LastError]\"\n"
                              "IsAppRunning \"\" \"none\"");
  EXPECT_EQ(r.Var("e1"), vl::ErrorText(2));
  EXPECT_EQ(r.Var("e2"), vl::ErrorText(3));
  EXPECT_EQ(r.Var("e3"), vl::ErrorText(2));
  EXPECT_EQ(r.Var("e4"), vl::Msg(332));
  EXPECT_EQ(r.Var("none"), "False");
  EXPECT_TRUE(r.TraceOf("program").empty());
  if (vl::FindInSearchPath("wine").empty()) {
    ActionRun w = RunActionText("Run \"setup.exe\" \"\" \"\"");
    EXPECT_EQ(w.LastError(), "Windows programs run through wine, which is not installed: setup.exe");
  }
  if (vl::FindInSearchPath("xdg-open").empty()) {
    WriteFileBytes(dir.path() / "doc.txt", "x");
    ActionRun d = RunActionText("Run \"" + (dir.path() / "doc.txt").string() + "\" \"\" \"\"");
    EXPECT_NE(d.LastError().find("xdg-open is not installed"), std::string::npos) << d.LastError();
  }
}

TEST_F(Programs, WaitedProgramKeepsTheClockOnRealTime) {
  // A virtual clock that skipped the wait would pass the Delay's 5 s at once
  // and see no file; following real time it sees the program end first.
  const std::string s = Script("slow.sh", "sleep 0.3; echo done > slow.txt");
  ActionRun r = RunActionText("Run \"" + s + "\" \"\" \"\" \"\" \"prog\"\n"
                              "SetVar \"[n]\" \"0\"\n"
                              "While \"[prog.ExitCode]\" \"=\" \"\"\nMath \"[n]+1\" \"0\" \"[n]\"\nDelay \"100\"\nEndWhile");
  EXPECT_EQ(Read("slow.txt"), "done\n");
  EXPECT_EQ(r.Var("prog.ExitCode"), "0");
  EXPECT_GE(std::atoi(r.Var("n").c_str()), 2);
}

}  // namespace
