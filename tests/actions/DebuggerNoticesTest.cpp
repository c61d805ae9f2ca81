// What an attached debugger is told while actions run: the order of the
// line, action, variable and completion notices, DEBUGOFF/DEBUGON, and the
// answers to break points. (The C library interface is tested with real
// libraries in tests/plugins.)
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <optional>

#include "actions/Interpreter.h"
#include "runtime/Clock.h"
#include "runtime/Messages.h"
#include "support/HostSpies.h"
#include "VarsTestSupport.h"

using namespace vl;

namespace {

class DebuggerNotices : public vltest::VarsFixture {
 protected:
  void SetUp() override {
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "test";
      static char* argv[] = {name, nullptr};
      new QCoreApplication(argc, argv);
    }
    VarsFixture::SetUp();
    StartRun();
  }
  // What every run of these tests starts with: virtual time, no error boxes
  // and the spying host.
  void StartRun() {
    VarsEnv().showErrors = false;
    InstallClock(MakeVirtualClock(0));
    SetInterpreterHost(&host_);
  }
  static std::string Joined(const std::vector<std::string>& log) {
    std::string s;
    for (const auto& l : log) s += l + "\n";
    return s;
  }
  vltest::InterpreterHostSpy host_;
};

TEST_F(DebuggerNotices, LinesActionsAndVariablesInOrder) {
  vltest::DebuggerSpy debugger;
  SubroutineText() = ":Sub\r\nSetVar \"[B]\" \"2\"\r\nReturn";
  RunAction("SetVar \"[A]\" \"1\"\r\n\r\n.note\r\nIf \"1\" \"=\" \"2\"\r\nSetVar \"[A]\" \"2\"\r\nEndIf\r\n"
            "DefineVar \"[L]\" \"Integer\" \"\" \"Local\" \"7\"\r\nGoSub \"Sub\"",
            0, kEventStartup, kOriginPublication, "Src");
  EXPECT_EQ(Joined(debugger.log),
            "line 1 4\n"
            "start 1 Src 26 52\n"
            "line 1 1 SetVar \"[A]\" \"1\"\nvar 0 A 1 global U\ndone 1\n"
            "line 1 3 .note\ndone 1\n"  // the blank line is not told
            "line 1 1 If \"1\" \"=\" \"2\"\ndone 1\n"
            "line 1 0 SetVar \"[A]\" \"2\"\ndone 1\n"  // passed over
            "line 1 1 EndIf\ndone 1\n"
            "line 1 1 DefineVar \"[L]\" \"Integer\" \"\" \"Local\" \"7\"\nvar 0 L 0 local I\nvar 2 L 7 local I\ndone 1\n"
            "line 1 1 GoSub \"Sub\"\n"
            "start 2 Sub 26 58\n"
            "var 1 L 7 local I\n"  // the caller's local goes out of sight
            "line 2 1 SetVar \"[B]\" \"2\"\nvar 0 B 2 global U\ndone 2\n"
            "line 2 1 Return\ndone 2\n"
            "var 0 L 7 local I\n"  // and comes back
            "done 1\n"
            "var 1 L 7 local I\n");  // the action's own local goes at its end
  debugger.log.clear();
  SetVariable("[A]", "");
  ClearAllVariables();
  EXPECT_EQ(Joined(debugger.log), "var 1 A 1 global U\nvar 3   global U\n");
}

TEST_F(DebuggerNotices, DebugOffHidesLinesUntilDebugOn) {
  vltest::DebuggerSpy debugger;
  RunAction("DEBUGOFF\r\nSetVar \"[X]\" \"1\"\r\nDEBUGOFF\r\nDEBUGON\r\nSetVar \"[Y]\" \"1\"\r\nDEBUGON\r\n"
            "SetVar \"[Z]\" \"1\"",
            0, kEventStartup, kOriginPublication, "");
  // Not announced, and told again only once the depth is back at 0.
  EXPECT_EQ(Joined(debugger.log),
            "line 1 4\n"
            "var 0 X 1 global U\nvar 0 Y 1 global U\n"
            "line 1 1 DEBUGON\ndone 1\n"
            "line 1 1 SetVar \"[Z]\" \"1\"\nvar 0 Z 1 global U\ndone 1\n");
  // Every action that starts while none runs begins a tree of its own.
  debugger.log.clear();
  RunAction("SetVar \"[N]\" \"1\"", 0, kEventStartup, kOriginPublication, "Outer");
  EXPECT_EQ(debugger.log.front(), "line 1 4");
}

TEST_F(DebuggerNotices, BreakPointsAndErrorsAreAnswered) {
  struct Case {
    int runMode;
    bool attached;
    int answer;
    const char* expectB;      // did the line after the break point run
    size_t reports, boxes;
    bool terminating;
  };
  const Case cases[] = {
      {0, true, 1, "1", 0, 0, false},   // a normal run passes over it
      {2, true, 0, "1", 1, 0, false},   // go on
      {2, true, 1, "", 1, 0, false},    // stop the action
      {2, true, 3, "", 1, 0, true},     // end the run
      {2, false, 0, "1", 0, 1, false},  // no debugger: the BreakPoint box
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.runMode) + " " + std::to_string(k.attached) + " " + std::to_string(k.answer));
    SessionScope run;  // each case from a clean store, not yet terminating
    StartRun();
    dialogs.queries.clear();
    VarsEnv().runMode = k.runMode;
    std::optional<vltest::DebuggerSpy> debugger;
    if (k.attached) {
      debugger.emplace();
      debugger->answer = [&](const AnsiString&, bool) { return k.answer; };
    }
    int closes = 0;
    host_.closeMainWindow = [&] { ++closes; };
    RunAction("SetVar \"[A]\" \"1\"\r\nDebugBreakPoint \"Here [A]\"\r\nSetVar \"[B]\" \"1\"", 0, 1, 3, "Button1");
    EXPECT_EQ(Get("B"), k.expectB);
    size_t reports = 0;
    if (debugger)
      for (const auto& l : debugger->log)
        if (l.rfind("error ", 0) == 0) {
          ++reports;
          EXPECT_EQ(l, "error Button1 2 1 bp=1: Here 1");
        }
    EXPECT_EQ(reports, k.reports);
    ASSERT_EQ(dialogs.queries.size(), k.boxes);
    if (k.boxes) {
      EXPECT_EQ(dialogs.queries[0].title, "BreakPoint");
      EXPECT_EQ(dialogs.queries[0].text, "Here 1");
    }
    EXPECT_EQ(Terminating(), k.terminating);
    EXPECT_EQ(closes, k.terminating ? 1 : 0);
  }
}

TEST_F(DebuggerNotices, ErrorsGoToTheDebuggerNotTheBox) {
  vltest::DebuggerSpy debugger;
  VarsEnv().showErrors = true;
  RunAction("Fooo\r\nSetVar \"[B]\" \"1\"", 0, kEventStartup, kOriginPublication, "");
  EXPECT_TRUE(dialogs.queries.empty());
  EXPECT_EQ(Get("B"), "1");  // answer 0: the next line runs
  const std::string log = Joined(debugger.log);
  const std::string msg = Msg(247);
  // The message reaches [LastError] (told as an error text) before the report.
  EXPECT_NE(log.find("line 1 1 Fooo\nline 1 2 " + msg + "\nvar 0 LastError " + msg +
                     " global U\nerror  1 52 bp=0: " + msg + "\ndone 1\n"),
            std::string::npos)
      << log;
  // A command's own [LastError] still shows the box.
  SetLastError("oops");
  EXPECT_EQ(dialogs.queries.size(), 1u);
}

}  // namespace
