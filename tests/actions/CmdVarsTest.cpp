// SetVar, DefineVar, the saved-variables commands and the array commands.
#include <gtest/gtest.h>

#include "CmdTestSupport.h"
#include "actions/Interpreter.h"
#include "runtime/MachineFiles.h"
#include "runtime/MemoryBudget.h"
#include "runtime/Session.h"
#include "support/TestSupport.h"

using namespace vltest;

// An expression is evaluated, so "12-05-2024" becomes 12-5-2024 = -2017, while plain text and a
// plain number like 007 stay as written. Division by zero stores Error. String and Date variables
// keep the text, and Integer and Currency drop currency signs first, so "$2*1.25" gives 2.50. A
// literal 12.5 is refused for an Integer, leaving 0 and message 324.
TEST(CmdVars, SetVarEvaluatesUnlessTheTargetKeepsText) {
  RunCmdCases({
      {"untyped evaluates", "SetVar \"[x]\" \"10/4\"", {{"x", "2.5"}}},
      {"a date-like text is an expression", "SetVar \"[x]\" \"12-05-2024\"", {{"x", "-2017"}}},
      {"literal mark", "SetVar \"[x]\" \"!3/4\"", {{"x", "3/4"}}},
      {"plain text stays", "SetVar \"[x]\" \"Hello world\"", {{"x", "Hello world"}}},
      {"plain number stays", "SetVar \"[x]\" \"007\"", {{"x", "007"}}},
      {"calculation error", "SetVar \"[x]\" \"1/0\"", {{"x", "Error"}}},
      {"counts up", "SetVar \"[giu]\" \"[giu]+1\"\nSetVar \"[giu]\" \"[giu]+1\"", {{"giu", "2"}}},
      {"string type keeps the text", "DefineVar \"[x]\" \"String\" \"\" \"\" \"\"\nSetVar \"[x]\" \"10/4\"",
       {{"x", "10/4"}}},
      {"date type keeps the text", "DefineVar \"[d]\" \"Date\" \"Default\" \"\" \"\"\nSetVar \"[d]\" \"1-2-2024\"",
       {{"d", "01/02/2024"}}},
      {"integer drops currency signs", "DefineVar \"[n]\" \"Integer\" \"\" \"\" \"\"\nSetVar \"[n]\" \"$5\"",
       {{"n", "5"}}},
      {"currency", "DefineVar \"[c]\" \"Currency\" \"\" \"\" \"\"\nSetVar \"[c]\" \"$2*1.25\"", {{"c", "2.50"}}},
      {"array element", "SetVar \"[x]\" \"2\"\nSetVar \"[a[x]]\" \"two\"", {{"a2", "two"}}},
      {"empty value deletes", "SetVar \"[x]\" \"1\"\nSetVar \"[x]\" \"\"", {{"x", ""}}},
      {"read-only special", "SetVar \"[Time]\" \"1\"", {{"LastError", vl::Msg(229) + " [Time]."}}},
      {"integer refusal", "DefineVar \"[n]\" \"Integer\" \"\" \"\" \"\"\nSetVar \"[n]\" \"!12.5\"",
       {{"n", "0"}, {"LastError", MsgWith(324, "12.5")}}},
  });
}

TEST(CmdVars, DefineVar) {
  // Arguments are name, type, decimals, scope and initial value. Type and scope are trimmed and
  // matched in any case (" Decimal ", " local "). A second definition does not reassign, and an
  // unknown type sets message 330 but still assigns. Retyping "12 kg" as Currency gives 12.00.
  RunCmdCases({
      {"initial value",
       "DefineVar \"[n]\" \"Integer\" \"\" \"\" \"4*2\"", {{"n", "8"}}},
      {"second definition keeps the first value",
       "DefineVar \"[n]\" \"Integer\" \"\" \"\" \"5\"\nDefineVar \"[n]\" \"Integer\" \"\" \"\" \"9\"",
       {{"n", "5"}}},
      {"decimal parameter", "DefineVar \"[dec]\" \" Decimal \" \" 3 \" \"Global\" \"1/8\"", {{"dec", "0.125"}}},
      {"unknown type still assigns",
       "DefineVar \"[v]\" \"Float\" \"\" \"\" \"1+1\"", {{"v", "2"}, {"LastError", MsgWith(330, "Float")}}},
      {"special name refused", "DefineVar \"[Year]\" \"Integer\" \"\" \"\" \"\"",
       {{"LastError", vl::Msg(329) + "\"[Year]\"."}}},
      {"local is gone when the action ends",
       "DefineVar \"[loc]\" \"String\" \"\" \" local \" \"x\"\nSetVar \"[seen]\" \"[loc]\"",
       {{"loc", ""}, {"seen", "x"}}},
      {"retyping converts", "SetVar \"[v]\" \"12 kg\"\nDefineVar \"[v]\" \"Currency\" \"\" \"\" \"\"",
       {{"v", "12.00"}}},
  });
}

TEST(CmdVars, SaveLoadAndClear) {
  vl::DesktopMachineScope desktop;
  // Temporary directory for the saved file v.txt.
  TempDir dir;
  const std::string file = (dir / "v.txt").string();
  // [gone] is empty after ClearVariables, so only LoadVariables brings [a] and [b] back, with b's
  // CR LF restored. ClearVariables with a comma list clears just those names. With no list it
  // empties untyped variables, resets the defined Integer to 0, leaves the Boolean True and sets
  // message 327.
  RunCmdCases({
      {"save and load back",
       "SetVar \"[a]\" \"1\"\nSetVar \"[b]\" \"x[#13][#10]y\"\nSaveVariables \"" + file +
           "\"\nClearVariables\nSetVar \"[gone]\" \"[a][b]\"\nLoadVariables \"" + file + "\"",
       {{"a", "1"}, {"b", "x\r\ny"}, {"gone", ""}, {"LastError", ""}}},
      {"missing file", "LoadVariables \"" + (dir / "none.txt").string() + "\"", {{"LastError", vl::Msg(204)}}},
      {"list with commas",
       "SetVar \"[a]\" \"1\"\nSetVar \"[b]\" \"2\"\nSetVar \"[c]\" \"3\"\nClearVariables \"[a],[b]\"",
       {{"a", ""}, {"b", ""}, {"c", "3"}}},
      {"blank form",
       "SetVar \"[a]\" \"1\"\nDefineVar \"[n]\" \"Integer\" \"\" \"\" \"7\"\n"
       "DefineVar \"[f]\" \"Boolean\" \"\" \"\" \"yes\"\nSetVar \"[z]\" \"2\"\nClearVariables",
       {{"a", ""}, {"z", ""}, {"n", "0"}, {"f", "True"}, {"LastError", MsgWith(327, "")}}},
  });
  // Lines are name=value ended by CR LF, and b's line break is held as [#13][#10] codes rather
  // than raw bytes.
  EXPECT_EQ(ReadFileBytes(file), "a=1\r\nb=x[#13][#10]y\r\n");
}

TEST(CmdVars, Arrays) {
  // Sets [a1]..[a5] to 1..5 for each array case.
  const std::string five = "Loop \"1\" \"5\" \"[i]\"\nSetVar \"[a[i]]\" \"[i]\"\nEndLoop\n";
  // DeleteArray clears from the lowest index up to the given last one; "all" or a non-number means
  // all. A huge last index stops at the highest element, and [done] shows the command returned.
  // With far-apart indexes, -2000000000 and 7 go while 2000000000 stays. Typed elements are reset
  // (Integer to 0), not removed. GetArrayInfo gives lowest, highest and count of set elements, and
  // the bare stem [a] is not counted.
  RunCmdCases({
      {"delete up to an index", five + "DeleteArray \"[a]\" \"2\"", {{"a1", ""}, {"a2", ""}, {"a3", "3"}, {"a5", "5"}}},
      {"delete all", five + "DeleteArray \"[a]\" \"all\"", {{"a1", ""}, {"a5", ""}}},
      {"not a number means all", five + "DeleteArray \"[a]\" \"x\"", {{"a3", ""}}},
      {"huge last index stops at the highest element",
       five + "DeleteArray \"[a]\" \"9000000000000000000\"\nSetVar \"[done]\" \"1\"", {{"a5", ""}, {"done", "1"}}},
      {"far apart elements",
       "SetVar \"[s-2000000000]\" \"1\"\nSetVar \"[s2000000000]\" \"2\"\nSetVar \"[s7]\" \"3\"\n"
       "DeleteArray \"[s]\" \"1000\"\nSetVar \"[done]\" \"1\"",
       {{"s-2000000000", ""}, {"s7", ""}, {"s2000000000", "2"}, {"done", "1"}}},
      {"typed elements are reset",
       five + "DefineVar \"[a3]\" \"Integer\" \"\" \"\" \"\"\nDeleteArray \"[a]\" \"All\"", {{"a3", "0"}, {"a4", ""}}},
      {"info", five + "SetVar \"[a]\" \"stem\"\nGetArrayInfo \"[a]\" \"[lo]\" \"[hi]\" \"[n]\"",
       {{"lo", "1"}, {"hi", "5"}, {"n", "5"}}},
      {"info after a deletion", five + "SetVar \"[a5]\" \"\"\nGetArrayInfo \"[a]\" \"[lo]\" \"[hi]\" \"[n]\"",
       {{"hi", "4"}, {"n", "4"}}},
      {"info of nothing", "GetArrayInfo \"[q]\" \"[lo]\" \"[hi]\" \"[n]\"", {{"lo", ""}, {"hi", ""}, {"n", "0"}}},
  });
}

TEST(CmdVars, LocalsOfASubroutine) {
  vl::SessionScope session;
  // The subroutine reads [v] before and after defining its own local [v].
  vl::SubroutineText() =
      ":Sub\r\nSetVar \"[inside]\" \"[v]\"\r\nDefineVar \"[v]\" \"String\" \"\" \"Local\" \"sub\"\r\n"
      "SetVar \"[during]\" \"[v]\"\r\nReturn";
  ActionRun r = RunActionText(
      "DefineVar \"[v]\" \"String\" \"\" \"Local\" \"caller\"\nGoSub \"Sub\"\nSetVar \"[after]\" \"[v]\"");
  EXPECT_EQ(r.Var("inside"), "");  // the caller's local is hidden ...
  EXPECT_EQ(r.Var("during"), "sub");
  EXPECT_EQ(r.Var("after"), "caller");  // ... and back after Return
  // No local outlives its action, so [v] is absent after the run.
  EXPECT_FALSE(r.Has("v"));
}

// Each value has its own caps; the run's budget caps them together, so a
// short loop cannot fill the machine's memory with variables.
TEST(CmdVars, ALoopFillingVariablesStopsAtTheMemoryBudget) {
  // Kept so the budget can be put back after the run.
  const int64_t old = vl::MemoryBudget();
  // Leaves room for only 64 MiB more than is already charged.
  vl::SetMemoryBudget(vl::MemoryChargedTotal() + (int64_t(64) << 20));
  // Sixteen doublings of 16 characters make [a] 16·2^16 = 1 MiB. Copying it into [v1]..[v200]
  // would need about 200 MiB, so the budget runs out part-way through the second loop.
  ActionRun r = RunActionText(
      "SetVar \"[a]\" \"abcdefghijklmnop\"\nLoop \"1\" \"16\" \"[i]\"\nSetVar \"[a]\" \"[a][a]\"\nEndLoop\n"
      "Loop \"1\" \"200\" \"[i]\"\nSetVar \"[v[i]]\" \"[a]\"\nEndLoop\nSetVar \"[after]\" \"went on\"");
  // Read after the run has ended but before the budget is restored.
  const int64_t heldAfter = vl::MemoryCharged(vl::MemoryUse::Variables);
  vl::SetMemoryBudget(old);
  // 16 << 16 equals 1 << 20, confirming all sixteen doublings fitted.
  EXPECT_EQ(r.Var("a").size(), size_t(1) << 20);
  EXPECT_NE(r.LastError().find("The publication's memory budget of "), std::string::npos) << r.LastError();
  EXPECT_NE(r.LastError().find("is spent: the value of [v"), std::string::npos) << r.LastError();
  // The budget error stops the whole action, not just the one SetVar.
  EXPECT_EQ(r.Var("after"), "");  // the action stopped there
  // With roughly 1 MiB per copy against a 64 MiB margin, the loop index where it stopped falls in
  // the few dozens.
  const int i = std::atoi(r.Var("i").c_str());
  EXPECT_GT(i, 40);
  EXPECT_LT(i, 70);
  // The variables were freed after the run, and their charge with them.
  EXPECT_LT(heldAfter, 4096);
}
