// The debugger of test runs, played by the built program: a test debugger
// library that writes down every notice (the order, the answers to error
// reports, the start failure), vldebug driven through a pipe, and plug-in
// transition effects.
#include <gtest/gtest.h>

#include "PlayPackage.h"

namespace {

// A package that is a test run whose debugger is "VLDebug.so" in `folder`.
std::string TestRun(const std::string& folder) { return "--run-mode 2 --debug-folder " + Quoted(folder); }
std::string DebuggerDir(const char* variant) { return std::string(VL_PLUGIN_DIR) + "/" + variant; }

// The lines of `log` from the first that starts with `from` up to (not
// including) the next that starts with `to` after it.
std::string Block(const std::string& log, const std::string& from, const std::string& to) {
  const size_t a = log.find("\n" + from);
  if (a == std::string::npos) return "";
  const size_t b = log.find("\n" + to, a + 1);
  return log.substr(a + 1, b == std::string::npos ? std::string::npos : b - a);
}

const std::string kNoCommand = "Non capisco questo comando!";

class DebuggerProgram : public PlugInProgram {};

TEST_F(DebuggerProgram, TheDebuggerHearsEveryNoticeInOrderAndItsAnswersCount) {
  const std::string log = (dir_ / "debug.txt").string();
  // The error of the start-up action is answered 0 (go on), its break point
  // 1 (stop the action); the error of the Late subroutine 3 (end the run).
  env_ = "VLTEST_DEBUG_LOG=" + Quoted(log) + " VLTEST_DEBUG_ANSWERS=0,1,3";
  const Played r = Play(
      "Title=Dbg\r\nScreenWidth=320\r\nScreenHeight=200\r\nL_OK=OK\r\n"
      "StartupAction=SetVar \"[A]\" \"1\"\xB6" "Fooo\xB6" "DebugBreakPoint \"bp\"\xB6SetVar \"[B]\" \"1\"\r\n"
      "SubroutineAction=:Late\xB6SetVar \"[WindowOrder]\" \"OnTop\"\xB6" "Fooo\xB6SetVar \"[C]\" \"1\"\r\n"
      "MASTERPAGE\r\nNEWPAGE=P1\r\n",
      {{"tp.so", Fixture("tp_full")}}, "wait 100\nrun GoSub \"Late\"\nwait 100\n",
      // A test run loads its plug-ins from the paths they are stored under.
      TestRun(DebuggerDir("td_ok")) + " --name tp.so=" + Quoted(Fixture("tp_full")));
  EXPECT_EQ(r.status, 0) << r.trace << r.err;  // closed by the answer 3
  const std::string notices = vltest::ReadFileBytes(log);
  // Called before the plug-ins load, with the keyword list and the
  // call-backs.
  EXPECT_EQ(notices.rfind("start 2 ELSE,ENDIF,ENDWHILE,ENDLOOP,DEBUGOFF,DEBUGON,", 0), 0u) << notices;
  EXPECT_EQ(notices.substr(notices.find('\n') - 2, 2), " 1") << notices;
  EXPECT_EQ(LogOf(r.log, "TestPlug").rfind("init\n", 0), 0u) << r.log;  // loaded all the same
  const std::string text = "text=SetVar \"[A]\" \"1\"|Fooo|DebugBreakPoint \"bp\"|SetVar \"[B]\" \"1\"";
  EXPECT_EQ(Block(notices, "tree 1", "tree"),
            "tree 1\n"
            "action 1  26 52\n"
            "line 1 1 SetVar \"[A]\" \"1\"\nvar 0 A=1 global U\ndone 1\n"
            "line 1 1 Fooo\nline 1 2 " + kNoCommand + "\nvar 0 LastError=" + kNoCommand + " global U\n"
            "report bp=0 line=2 event=52 source= message=" + kNoCommand + " A=1 " + text + " -> 0\ndone 1\n"
            "line 1 1 DebugBreakPoint \"bp\"\n"
            "report bp=1 line=3 event=52 source= message=bp A=1 " + text + " -> 1\ndone 1\n")
      << notices;
  // Run by the script as a plug-in request would be (61, origin 27).
  EXPECT_NE(notices.find("tree 1\naction 1  27 61\nline 1 1 GoSub \"Late\"\naction 2 Late 26 58\n"),
            std::string::npos)
      << notices;
  const std::string late = Block(notices, "action 2 Late", "stop");
  EXPECT_NE(late.find("line 2 1 SetVar \"[WindowOrder]\" \"OnTop\"\nmessage 3 0\ndone 1\n"), std::string::npos)
      << notices;
  EXPECT_NE(late.find("report bp=0 line=3 event=58 source=Late message=" + kNoCommand), std::string::npos) << notices;
  EXPECT_EQ(late.find("var 0 C=1"), std::string::npos) << notices;
  // Stopped at the close and told nothing after it.
  EXPECT_EQ(notices.substr(notices.size() - 5), "stop\n") << notices;
  EXPECT_EQ(r.vars.find("B=1"), std::string::npos) << r.vars;
  // With a debugger the interpreter's errors show no box.
  EXPECT_EQ(r.trace.find("dialog\t"), std::string::npos) << r.trace;
}

TEST_F(DebuggerProgram, ADebuggerThatDoesNotStartEndsTheRun) {
  const std::string missing = (dir_ / "nowhere").string();
  for (const std::string& folder : {DebuggerDir("td_refuse"), DebuggerDir("td_nostart"), missing}) {
    SCOPED_TRACE(folder);
    fs::remove(dir_ / "log.txt");
    const Played r = Play("Title=Dbg\r\nScreenWidth=320\r\nScreenHeight=200\r\nL_OK=OK\r\n"
                          "StartupAction=SetVar \"[Ran]\" \"1\"\r\nMASTERPAGE\r\nNEWPAGE=P1\r\n",
                          {{"tp.so", Fixture("tp_full")}}, "answer OK\nwait 100\nclose\n", TestRun(folder));
    EXPECT_EQ(r.status, 2) << r.trace << r.err;
    // Message 322 with one button, answered by the script's first step.
    EXPECT_EQ(r.trace, "dialog\terror\tDbg\tImpossibile inizializzare il debugger.\tOK\tOK\nexit\t2\n");
    EXPECT_NE(r.err.find("Impossibile inizializzare il debugger."), std::string::npos) << r.err;
    EXPECT_EQ(LogOf(r.log, "TestPlug"), "") << r.log;  // no plug-in was loaded
  }
  // Unanswered, the message is ended by the timeout like any dialog.
  const Played r = Play("Title=Dbg\r\nMASTERPAGE\r\nNEWPAGE=P1\r\n", {}, "close\n", TestRun(missing),
                        "--timeout 5");
  EXPECT_EQ(r.status, 3) << r.trace;
  EXPECT_EQ(r.trace.rfind("timeout\terror\tDbg\tImpossibile inizializzare il debugger.\n", 0), 0u) << r.trace;
}

TEST_F(DebuggerProgram, VldebugPrintsStopsAndTakesCommands) {
  stdin_ = "print A\nset A 5\nhelp\nstep\n\ncontinue\nstop\n";
  const Played r = Play(
      "Title=Dbg\r\nScreenWidth=320\r\nScreenHeight=200\r\nL_OK=OK\r\n"
      "StartupAction=SetVar \"[A]\" \"1\"\xB6" "DebugBreakPoint \"first\"\xB6SetVar \"[B]\" \"[A]\"\xB6"
      "SetVar \"[C]\" \"3\"\xB6" "DebugBreakPoint \"second\"\xB6SetVar \"[D]\" \"4\"\r\n"
      "MASTERPAGE\r\nNEWPAGE=P1\r\n",
      {}, "waitvar C 3\nclose\n", TestRun(VL_VLDEBUG_DIR));
  EXPECT_EQ(r.status, 0) << r.trace << r.err << r.out;
  // set A 5 at the first break point reached the next line; stop at the
  // second stopped the action.
  EXPECT_NE(r.vars.find("B=5\r\n"), std::string::npos) << r.vars;
  EXPECT_NE(r.vars.find("C=3\r\n"), std::string::npos) << r.vars;
  EXPECT_EQ(r.vars.find("D="), std::string::npos) << r.vars;
  for (const char* expected :
       {"vldebug: attached to a test run (mode 2)", "[1] > SetVar \"[A]\" \"1\"", "    [A] = 1 (U, new)",
        "vldebug: break point at line 2 of (publication): first", "(vldebug) vldebug: A = 1",
        "vldebug: A set to 5", "vldebug: continue (c), step", "[1] > SetVar \"[B]\" \"[A]\"\n    [B] = 5 (U, new)\n(vldebug) ",
        "vldebug: break point at line 5 of (publication): second", "vldebug: the run ended"})
    EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
  // Stepping stopped after the break point's line and after the next; the
  // continue ran on to the second break point without stopping.
  EXPECT_EQ(r.out.find("[1] > SetVar \"[C]\" \"3\"\n    [C] = 3 (U, new)\n(vldebug) "), std::string::npos) << r.out;
}

TEST_F(DebuggerProgram, PlugInEffectsComeAfterTheTablesOwn) {
  const Played r = Play("Title=Fx\r\nScreenWidth=320\r\nScreenHeight=200\r\nShowErrors=No\r\n"
                        "MASTERPAGE\r\nNEWPAGE=P1\r\nObjectType=5\r\nName=Box\r\nX=20\r\nY=20\r\nW=100\r\nH=60\r\n"
                        "FillColor=255\r\nVisible=No\r\n",
                        {{"tp.so", Fixture("tp_full")}},
                        "run ShowObject \"Box\" \"TpWipe\" \"0\"\nwait 500\nrun HideObject \"Box\" \"dissolve\" \"0\"\n"
                        "wait 2000\nclose\n");
  EXPECT_EQ(r.status, 0) << r.trace;
  // The plug-in's own number, and the table's Dissolve (1) although the
  // plug-in registers one of that name too.
  EXPECT_NE(r.trace.find("transition\t7\tBox\n"), std::string::npos) << r.trace;
  EXPECT_NE(r.trace.find("transition\t1\tBox\n"), std::string::npos) << r.trace;
  EXPECT_NE(LogOf(r.log, "TestPlug").find("render 7 100\n"), std::string::npos) << r.log;
  EXPECT_EQ(LogOf(r.log, "TestPlug").find("render 8"), std::string::npos) << r.log;
}

}  // namespace
