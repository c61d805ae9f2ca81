// Function files in JavaScript, run by Call on the JavaScript engine.
#include <gtest/gtest.h>

#include <chrono>

#include "actions/FunctionFiles.h"
#include "runtime/MemoryBudget.h"

#include "support/ActionRunner.h"
#include "support/TestSupport.h"

using namespace vltest;

namespace {

class JsFunctions : public ::testing::Test {
 protected:
  std::string File(const char* name, const std::string& body, const std::string& params = "") {
    WriteFileBytes(dir_ / name, "{Vellion Function}\r\nLanguage=JScript\r\n" + params + "{End}\r\n" + body);
    return (dir_ / name).string();
  }
  TempDir dir_;
};

TEST_F(JsFunctions, ParametersArePastedAndThePublicationObjectReachesThePlayer) {
  const std::string f = File("f.vlf",
                             "var n = [N] * 2;\r\n"
                             "Publication.vlSetVar(\"[R]\", Publication.vlGetVar(\"[R]\") + \":\" + n + \":\" + \"[T]\");\r\n"
                             "Publication.vlExecAction('SetVar \"[Ran]\" \"yes\"');",
                             "Param=[N]|Number\r\nParam=[R]|Variable\r\nParam=[T]|Text\r\n");
  ActionRun r = RunActionText("SetVar \"[total]\" \"t\"\nCall \"" + f + "\" \"2+3\" \"[total]\" \"caf\xE9\"\n"
                              "SetVar \"[after]\" \"1\"");
  EXPECT_EQ(r.LastError(), "");
  EXPECT_EQ(r.Var("total"), "t:10:caf\xE9");  // Windows-1252 text survives the trip
  EXPECT_EQ(r.Var("Ran"), "yes");
  EXPECT_EQ(r.Var("after"), "1");
}

TEST_F(JsFunctions, ErrorsStopTheCaller) {
  struct Case {
    std::string body;
    std::string timeout;
    std::string error;  // the start of [LastError]
  } cases[] = {
      {"var = ;", "", "SyntaxError"},
      {"undefinedFunction();", "", "ReferenceError: undefinedFunction is not defined"},
      {"throw new Error('told to fail');", "", "Error: told to fail"},
      {"while (true) {}", "150", "The script ran longer than its time-out of 150 ms."},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // A new name each time: calling the same file again would not read it.
    const std::string f = File(("e" + std::to_string(++n) + ".vlf").c_str(), c.body);
    const std::string timeout = c.timeout.empty() ? "" : "SetVar \"[WSHTimeOut]\" \"" + c.timeout + "\"\n";
    ActionRun r = RunActionText(timeout + "Call \"" + f + "\"\nSetVar \"[after]\" \"1\"");
    EXPECT_EQ(r.LastError().rfind(c.error, 0), 0u) << r.LastError();
    EXPECT_EQ(r.Var("after"), "");
  }
}

// A script holds the thread every timer of the player runs on: the run's
// own end (a headless timeout) and its stop reach it from outside.
TEST_F(JsFunctions, TheRunsEndAndStopInterruptAScript) {
  auto& limits = vl::RunLimitsForScripts();
  bool expired = false;
  limits.remainingMs = [] { return int64_t{300}; };
  limits.expired = [&expired] { expired = true; };
  const auto start = std::chrono::steady_clock::now();
  ActionRun r = RunActionText("SetVar \"[WSHTimeOut]\" \"600000\"\nCall \"" + File("spin.vlf", "while (true) {}") +
                              "\"\nSetVar \"[after]\" \"1\"");
  const auto took = std::chrono::steady_clock::now() - start;
  limits = {};
  EXPECT_TRUE(expired);
  EXPECT_LT(took, std::chrono::seconds(20));
  EXPECT_EQ(r.Var("after"), "");

  // A stop asked for while the script ran an action ends the script too.
  limits.stopRequested = [] { return true; };
  const auto again = std::chrono::steady_clock::now();
  ActionRun s = RunActionText(
      "SetVar \"[WSHTimeOut]\" \"600000\"\nCall \"" +
      File("stop.vlf", "Publication.vlExecAction('SetVar \"[ran]\" \"yes\"'); while (true) {}") + "\"");
  limits = {};
  EXPECT_EQ(s.Var("ran"), "yes");
  EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::seconds(20));
}

TEST_F(JsFunctions, AScriptStopsAtTheMemoryBudget) {
  const int64_t old = vl::MemoryBudget();
  // Room for what ordinary scripts hold (arrays of a hundred megabytes),
  // not for a script that allocates without end.
  vl::SetMemoryBudget(vl::MemoryChargedTotal() + (int64_t(400) << 20));
  ActionRun ok = RunActionText("Call \"" + File("hundred.vlf",
      "var a = []; for (var i = 0; i < 100; ++i) a.push(new Float64Array(131072)); Publication.vlSetVar('[n]', a.length);") +
      "\"");
  EXPECT_EQ(ok.Var("n"), "100") << ok.LastError();
  const auto start = std::chrono::steady_clock::now();
  ActionRun r = RunActionText("SetVar \"[WSHTimeOut]\" \"600000\"\nCall \"" +
                              File("grow.vlf", "var a = []; while (true) a.push(new Float64Array(131072).fill(1.5));") +
                              "\"\nSetVar \"[after]\" \"1\"");
  vl::SetMemoryBudget(old);
  EXPECT_NE(r.LastError().find("memory budget of "), std::string::npos) << r.LastError();
  EXPECT_EQ(r.Var("after"), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  EXPECT_EQ(vl::MemoryCharged(vl::MemoryUse::Scripts), 0);
}

}  // namespace
