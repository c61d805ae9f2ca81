/*
 * Tests the variable store: how names are normalized, how bracketed references expand, how typed
 * assignments convert or are refused, how locals shadow globals, and how arrays are scanned. It
 * also covers saving, loading and clearing variables, [LastError] reporting, special variables and
 * time readings. Each test runs in VarsFixture, which supplies fixed English formats, "." as
 * decimal symbol, recording dialogs, a machine of its own and a fresh session. Get reads a name
 * through ExpandReference, and Exists looks in the globals and then in the current locals. Order
 * matters: DefineVariable must come before SetVariable for the assignment to convert, and
 * LocalScope objects nest in the order they are created.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "VarsTestSupport.h"
#include "actions/SpecialVarCheck.h"
#include "runtime/Clock.h"
#include "runtime/MachineFiles.h"
#include "runtime/Messages.h"
#include "runtime/Package.h"
#include "runtime/PackageWriter.h"
#include "support/TestSupport.h"
#include "support/HostSpies.h"

using namespace vl;
using vltest::VarsFixture;

namespace {

// The alias gives each TEST_F here the fixture's fresh session, so variables, locals and
// [LastError] from one test never reach the next.
class VarsStore : public VarsFixture {};

TEST_F(VarsStore, NormalizeVarNameAddsAtMostOneBalancingBracket) {
  // Each pair is an input and its expected form. Empty text stays empty rather than becoming "[]",
  // while a lone "[" gets its closing bracket; "x]]" gains a single opening bracket and becomes
  // "[[x]]".
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},          {"x", "[x]"},         {"[x]", "[x]"},      {"a[x", "[a[x]]"},
      {"x]]", "[[x]]"},  {"[a[x]]", "[a[x]]"}, {"[[[x", "[[[x]]"}, {"[", "[]"},
  };
  // The streamed input names the failing case in the test output.
  for (auto [in, out] : cases) EXPECT_EQ(NormalizeVarName(in), out) << in;
}

TEST_F(VarsStore, ExpandVariablesReadsNestedNamesAndStopsAtStrayBrackets) {
  SetVariable("[x]", "3");
  SetVariable("[a3]", "three");
  SetVariable("[a]", "plain");
  SetVariable("[i]", "1");
  SetVariable("[j]", "12");
  // Names built from nested references are joined as text: with i=1 and j=12, "[m[i][j]]" becomes
  // "[m112]". Later, i=11 and j=2 reach the same variable.
  SetVariable("[m112]", "cell");
  SetVariable("[b]", "bee");
  const std::pair<const char*, const char*> cases[] = {
      {"<[a[x]]>", "<three>"},
      {"[A[X]]", "three"},           // names ignore case
      {"[m[i][j]]", "cell"},
      {"100 [USD", "100 "},          // unclosed bracket: the rest is dropped
      {"5]6", "5"},                  // stray closing bracket ends the text
      {"[#34]", "\""},
      {"[#300]", "\xFF"},
      {"a[]b]c", "abeec"},           // "[]" yields nothing and stays open
      {"[nothing]", ""},
      {"no refs", "no refs"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(ExpandVariables(in), out) << in;
  // A non-numeric character code gives one zero byte, not an empty string, so the expected value
  // is built with an explicit length.
  EXPECT_EQ(ExpandVariables("[#x]"), std::string(1, '\0'));
  // With the second argument true, an unknown name reads as "0", so an arithmetic text stays
  // evaluable.
  EXPECT_EQ(ExpandVariables("[tot]+1", true), "0+1");
  // The third argument expands only the inner references and returns the resulting name "a3"
  // instead of its value.
  EXPECT_EQ(ExpandVariables("[a[x]]", false, true), "a3");
  SetVariable("[i]", "11");
  SetVariable("[j]", "2");
  EXPECT_EQ(ExpandVariables("[m[i][j]]"), "cell");
  // Once [x] is deleted it reads as empty, so "[a[x]]" collapses to "[a]" and yields "plain".
  SetVariable("[x]", "");
  EXPECT_EQ(ExpandVariables("[a[x]]"), "plain");
}

TEST_F(VarsStore, DeepBracketNestingDoesNotExhaustTheStack) {
  // 300,000 opening brackets around "x" must expand without recursion overflowing; no [x] exists
  // yet, so the result is empty.
  const size_t depth = 300'000;
  std::string deep(depth, '[');
  deep += "x";
  deep += std::string(depth, ']');
  EXPECT_EQ(ExpandVariables(deep), "");
  SetVariable("[x]", "1");
  SetVariable("[v1]", "ok");
  EXPECT_EQ(ExpandVariables("[v" + std::string(1000, '[') + "x" + std::string(1000, ']') + "]"), "");
  EXPECT_EQ(ExpandVariables("[v[[[x]]]]"), "");  // [[x]] reads the variable named "1"
  SetVariable("[1]", "x");
  // Traced from the inside: [x] gives "1", [1] gives "x", [x] gives "1" again, and [v1] gives
  // "ok".
  EXPECT_EQ(ExpandVariables("[v[[[x]]]]"), "ok");
  // The same through a saved-variables text, where names are read back.
  const int before = GlobalVars().Count();
  // A saved line whose name is only brackets adds nothing to the store.
  LoadVariablesFromText(std::string(depth, '[') + "=1\r\n");
  EXPECT_EQ(GlobalVars().Count(), before);
}

TEST_F(VarsStore, ExpansionIsCutAtItsLimit) {
  // The limit is 64 MiB. Two copies of a value half the limit plus 10 overshoot by 20 bytes, and
  // the result is cut to exactly the limit.
  const size_t limit = size_t(64) << 20;
  SetVariable("[big]", std::string(limit / 2 + 10, 'x'));
  EXPECT_EQ(ExpandVariables("[big][big]").size(), limit);
}

TEST_F(VarsStore, AssignmentCreatesDeletesAndNotifies) {
  std::vector<std::pair<AnsiString, AnsiString>> notices;
  // The watcher receives the upper-cased bracketed name and the new value after each assignment.
  vltest::ScopedVarWatch watch([&](const AnsiString& n, const AnsiString& v) { notices.emplace_back(n, v); });
  SetVariable("[tot]", "5");
  SetVariable("tot", "5");  // same value: no notice
  // Empty text deletes an untyped variable, and the notice carries the empty value.
  SetVariable("[Tot]", "");
  SetVariable("[never]", "");  // nothing created, but still a notice
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices[0], (std::pair<AnsiString, AnsiString>{"[TOT]", "5"}));
  EXPECT_EQ(notices[1], (std::pair<AnsiString, AnsiString>{"[TOT]", ""}));
  EXPECT_EQ(notices[2].first, "[NEVER]");
  EXPECT_FALSE(Exists("tot"));
  // Both names were deleted, so the global list is empty again.
  EXPECT_EQ(GlobalVars().Count(), 0);
}

TEST_F(VarsStore, ReadOnlySpecialVariableRefusesWithoutNotice) {
  int notices = 0;
  vltest::ScopedVarWatch watch([&](const AnsiString& n, const AnsiString&) { notices += n == "[TIME]"; });
  // Writing a read-only special variable stores nothing, sends no notice and puts message 229 with
  // the name in [LastError].
  SetVariable("[Time]", "12:00");
  EXPECT_EQ(Get("LastError"), Msg(229) + " [Time].");
  EXPECT_EQ(notices, 0);
  EXPECT_FALSE(Exists("Time"));
}

TEST_F(VarsStore, TypedAssignmentsTakeTheirCanonicalForm) {
  // One typed assignment: the type and its parameter, the value assigned, the text read back, and
  // the expected refusal.
  struct Case {
    const char* type;
    const char* param;
    const char* value;
    const char* stored;  // after the assignment
    int refusal;         // message id in [LastError], 0 none
  };
  // Worked cases include " -0x1F" read as hexadecimal (-31), "0.125" rounded to "0.13", and
  // "1,234.5" giving "0.00" without any refusal.
  const Case cases[] = {
      {"Integer", "", "42", "42", 0},
      {"Integer", "", " -0x1F", "-31", 0},
      {"Integer", "", "12.5", "0", 324},
      {"Integer", "", "", "0", 0},
      {"Currency", "", "1,5", "1.50", 0},
      {"Currency", "", "12 kg", "12.00", 0},
      {"Currency", "", "1,234.5", "0.00", 0},
      {"Currency", "", "0.125", "0.13", 0},
      {"Decimal", "3", "2.5", "2.500", 0},
      {"Decimal", "x", "2", "2.00", 0},
      {"Boolean", "", "yes", "True", 0},
      {"Boolean", "", "Cancel", "False", 0},
      {"Boolean", "", "maybe", "False", 327},
      {"Date", "Default", "24-12-2024", "24/12/2024", 0},
      {"Date", "yyyy.mm.dd", "2024/12/24", "2024.12.24", 0},
      {"Date", "mm/dd/yyyy", "12/24/2024", "12/24/2024", 0},
      {"Date", "mdy", "12/24/2024", "122424", 0},  // the parameter is also the format
      {"Date", "Default", "31/02/2024", "", 328},
  };
  for (const auto& c : cases) {
    // A new run for each case keeps the previous case's [v] type and [LastError] from carrying
    // over.
    vltest::VarsRun run;
    ASSERT_TRUE(DefineVariable("[v]", c.type, c.param, false)) << c.type;
    SetVariable("[v]", c.value);
    EXPECT_EQ(Get("v"), c.stored) << c.type << " " << c.value;
    if (c.refusal) {
      AnsiString expected = Msg(c.refusal);
      // Refusal messages carry a %s placeholder; the test fills it with the refused value to build
      // the expected text.
      expected.replace(expected.find("%s"), 2, c.value);
      EXPECT_EQ(Get("LastError"), expected);
      // A refusal also raises the store's conversionFailed flag.
      EXPECT_TRUE(GlobalVars().conversionFailed);
    } else {
      EXPECT_EQ(Get("LastError"), "") << c.type << " " << c.value;
    }
  }
}

TEST_F(VarsStore, RefusedAssignmentKeepsOldValueAndNoticeCarriesIt) {
  DefineVariable("[n]", "Integer", "", false);
  SetVariable("[n]", "7");
  AnsiString noticed;
  vltest::ScopedVarWatch watch([&](const AnsiString& n, const AnsiString& v) {
    if (n == "[N]") noticed = v;
  });
  // The refused text is not stored, and the notice still fires, carrying the kept value "7".
  SetVariable("[n]", "seven");
  EXPECT_EQ(Get("n"), "7");
  EXPECT_EQ(noticed, "7");
}

TEST_F(VarsStore, DefineVariableRules) {
  // Type names are matched with surrounding spaces and letter case ignored.
  EXPECT_TRUE(DefineVariable("[c]", " currency ", "", false));
  SetVariable("[c]", "3");
  EXPECT_FALSE(DefineVariable("[c]", "Currency", "", false));  // same type: value kept
  EXPECT_EQ(Get("c"), "3.00");
  // Re-typing converts the current text; "3.00" fails as an integer and becomes "0", and the call
  // still returns true.
  EXPECT_TRUE(DefineVariable("[c]", "Integer", "", false));  // "3.00" is no integer
  EXPECT_EQ(Get("c"), "0");
  EXPECT_TRUE(DefineVariable("[c]", "Undefined", "", false));
  SetVariable("[c]", "");
  EXPECT_FALSE(Exists("c"));  // untyped again: deleted by the empty text

  // An unknown type name returns false and writes the store's invalid-type message, naming the
  // type, to [LastError].
  EXPECT_FALSE(DefineVariable("[d]", "Float", "", false));
  EXPECT_EQ(Get("LastError"), "\"Float\" \xE8 un tipo di variabile non valida.");
  EXPECT_FALSE(DefineVariable("[LastError]", "Integer", "", false));  // exists by now
  // The refused definition leaves [LastError] untyped.
  EXPECT_EQ(GetVarType("[LastError]"), vtUndefined);
  EXPECT_EQ(Get("LastError"), Msg(329) + "\"[LastError]\".");
  // Special variables cannot be given a type and get the same message as an existing name.
  EXPECT_FALSE(DefineVariable("[pagecount]", "Integer", "", false));
  EXPECT_EQ(Get("LastError"), Msg(329) + "\"[pagecount]\".");
  // Defining a new name as Undefined reports false and creates nothing.
  EXPECT_FALSE(DefineVariable("[u]", "Undefined", "", false));
  EXPECT_FALSE(Exists("u"));

  // Date to Date: read with the old format, written with the new one.
  DefineVariable("[when]", "Date", "Default", false);
  SetVariable("[when]", "5/3/2024");
  // "5/3/2024" is read day first, so the new format turns it into "2024-03-05".
  EXPECT_EQ(Get("when"), "05/03/2024");
  DefineVariable("[when]", "Date", "yyyy-mm-dd", false);
  EXPECT_EQ(Get("when"), "2024-03-05");
}

TEST_F(VarsStore, LocalsBelongToTheRunningAction) {
  SetVariable("[g]", "global");
  {
    LocalScope caller;
    DefineVariable("[v]", "Undefined", "", true);
    SetVariable("[v]", "caller");
    SetVariable("[v]", "");  // a declared local is not deleted by the empty text
    SetVariable("[v]", "caller");
    {
      LocalScope routine;
      // The caller's local is not visible inside the nested scope, while globals remain reachable.
      EXPECT_EQ(Get("v"), "");
      DefineVariable("[v]", "String", "", true);
      SetVariable("[v]", "routine");
      EXPECT_EQ(Get("v"), "routine");
      EXPECT_EQ(Get("g"), "global");
    }
    EXPECT_EQ(Get("v"), "caller");
  }
  // Leaving the last scope leaves no local list, and [v] never became a global; [g] is the only
  // one.
  EXPECT_EQ(LocalVars(), nullptr);
  EXPECT_FALSE(Exists("v"));
  EXPECT_EQ(GlobalVars().Count(), 1);
}

TEST_F(VarsStore, ScanArrayCountsElementsOfBothLists) {
  // Only the prefix followed by a whole number counts as an element, so "a", "ab", "a2x" and "b3"
  // are excluded; the prefix is matched ignoring case.
  for (const char* n : {"a1", "a5", "a-2", "a", "ab", "a2x", "b3"}) SetVariable(n, "x");
  ArrayScan s = ScanArray("A");
  EXPECT_TRUE(s.found);
  EXPECT_EQ(s.lowest, -2);
  EXPECT_EQ(s.highest, 5);
  EXPECT_EQ(s.count, 3);
  LocalScope scope;
  DefineVariable("[a5]", "String", "", true);
  DefineVariable("[a9]", "String", "", true);
  s = ScanArray("a");
  // Locals and globals are counted separately: the three globals plus the two locals a5 and a9
  // make 5, so a5 counts twice.
  EXPECT_EQ(s.count, 5);
  EXPECT_EQ(s.highest, 9);
  EXPECT_FALSE(ScanArray("zz").found);
}

// On a null machine: the files are in memory.
TEST_F(VarsStore, SavedVariablesRoundTripLineBreaksAndReportFailures) {
  const auto files = MakeNullFiles();
  const auto env = MakeNullEnv();
  // The scope routes file access to the in-memory files, so the paths under /tmp are never touched
  // on disk.
  MachineFilesScope machine(*files, *env);
  SetVariable("[first]", "1");
  SetVariable("[text]", "two\r\nlines");
  DefineVariable("[n]", "Integer", "", false);
  SaveVariables("/tmp/vars.txt");
  EXPECT_EQ(Get("LastError"), "");
  std::string saved;
  ASSERT_EQ(files->ReadWhole("/tmp/vars.txt", saved), 0);
  // Lines end in CRLF, line breaks inside values are written as [#13][#10], and a typed Integer
  // with no value is saved as "0".
  EXPECT_EQ(saved, "first=1\r\ntext=two[#13][#10]lines\r\nn=0\r\n");

  vltest::VarsRun later;  // a later run loads what this one saved
  DefineVariable("[n]", "Integer", "", false);
  // Loading accepts LF or CRLF, skips a line with an empty name and a line without "=", and
  // applies "n=x" through the Integer type, which refuses it.
  ASSERT_EQ(files->WriteWhole("/tmp/in.txt", "first=1\ntext=two[#13][#10]lines\r\n=ignored\nnoequals\nn=x\n"), 0);
  LoadVariables("/tmp/in.txt");
  EXPECT_EQ(Get("first"), "1");
  EXPECT_EQ(Get("text"), "two\r\nlines");
  EXPECT_EQ(Get("n"), "0");
  EXPECT_EQ(GlobalVars().Count(), 4);  // first, text, n and [LastError] (from n=x)

  LoadVariables("/tmp/missing.txt");
  // A missing file and an unwritable path give messages 204 and 205 respectively.
  EXPECT_EQ(Get("LastError"), Msg(204));
  SaveVariables("/tmp/no/such/dir.txt");
  EXPECT_EQ(Get("LastError"), Msg(205));
}

// A FIFO is no file of variables: refused at once, never waited on.
TEST_F(VarsStore, LoadVariablesRefusesAFifo) {
  DesktopMachineScope desktop;
  vltest::TempDir dir;
  const std::string fifo = (dir / "held.txt").string();
  // A named pipe in a real temporary folder; opening it for reading would block if the load did
  // not refuse it first.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  LoadVariables(fifo);
  EXPECT_EQ(Get("LastError"), ErrorText(5));
}

TEST_F(VarsStore, LoadVariablesPrefersThePackage) {
  // With runMode 1, names go through the embedded-name mapper and then to the package loader.
  VarsEnv().runMode = 1;
  VarsEnv().mapEmbedded = [](const AnsiString& n, AnsiString& real) {
    // The literal is "embedded:" plus three backslashes, 12 characters, so substr(12) leaves
    // "vars.txt".
    real = "mapped:" + n.substr(12);
    return true;
  };
  AnsiString asked;
  VarsEnv().loadPackaged = [&](const AnsiString& n, std::string& bytes) {
    asked = n;
    bytes = "k=v\r\n";
    return true;
  };
  LoadVariables("embedded:\\\\\\vars.txt");
  EXPECT_EQ(asked, "mapped:vars.txt");
  EXPECT_EQ(Get("k"), "v");
}

TEST_F(VarsStore, LoadVariablesReadsTheOpenPackageFirst) {
  DesktopMachineScope desktop;
  vltest::TempDir dir;
  PackageWriter w;
  PackageEntryInput e;
  e.name = "vars.txt";
  e.data = "from=package\r\n";
  w.AddEntry(e);
  const std::string pkgPath = (dir / "pub.pkg").string();
  vltest::WriteFileBytes(pkgPath, w.Build());
  // The package holds one entry, "vars.txt", while a file with the same name and other content
  // sits on disk beside it.
  ASSERT_EQ(ThePackage().OpenPackage(pkgPath), kPackageOpen);
  vltest::WriteFileBytes(dir / "vars.txt", "from=disk\r\n");
  // A relative name that matches a package entry is read from the package before the disk is
  // tried.
  LoadVariables("vars.txt");
  EXPECT_EQ(Get("from"), "package");
  LoadVariables((dir / "vars.txt").string());  // not an entry: read from disk
  EXPECT_EQ(Get("from"), "disk");
}

TEST_F(VarsStore, ClearVariablesBlankClearsEveryUntypedGlobal) {
  SetVariable("[u1]", "1");
  DefineVariable("[i]", "Integer", "", false);
  SetVariable("[i]", "5");
  SetVariable("[shadowed]", "g");
  SetVariable("[u2]", "2");
  DefineVariable("[c]", "Currency", "", false);
  SetVariable("[c]", "9");
  DefineVariable("[b]", "Boolean", "", false);
  SetVariable("[b]", "yes");
  SetVariable("[u3]", "3");
  LocalScope scope;
  DefineVariable("[shadowed]", "String", "", true);
  SetVariable("[shadowed]", "local");
  // Empty text resets every typed global by assigning it empty text: Integer gives "0" and
  // Currency "0.00", while Boolean refuses it, keeps "True" and leaves the refusal in [LastError].
  ClearVariables("");
  EXPECT_EQ(Get("i"), "0");
  EXPECT_EQ(Get("c"), "0.00");
  EXPECT_EQ(Get("b"), "True");
  EXPECT_EQ(Get("LastError"), "\"\" \xE8 un valore booleano non valido.");
  EXPECT_EQ(Get("shadowed"), "");  // the pass reached the local
  // Untyped globals are removed outright.
  for (const char* n : {"u1", "u2", "u3"}) EXPECT_EQ(GlobalVars().Find(n), nullptr) << n;
}

TEST_F(VarsStore, ClearVariablesListAndLargeStores) {
  SetVariable("[a]", "1");
  SetVariable("[b]", "2");
  SetVariable("[c]", "3");
  // Names are separated by "|" and may be given with or without brackets.
  ClearVariables("[a]|b");
  EXPECT_FALSE(Exists("a"));
  EXPECT_FALSE(Exists("b"));
  EXPECT_TRUE(Exists("c"));
  // Deleting many lines one after another stays linear.
  for (int k = 0; k < 50000; ++k) GlobalVars().Append("v" + std::to_string(k), "x");
  // A blank list, like the empty one, clears all 50,000 untyped globals in one pass.
  ClearVariables(" ");
  EXPECT_EQ(GlobalVars().Count(), 0);
}

TEST_F(VarsStore, LastErrorShowsTheErrorBoxWhileErrorsAreShown) {
  auto& env = VarsEnv();
  env.showErrors = true;
  env.errorTitle = "Errore";
  env.okText = "Va bene";
  env.alertBoxImage = "alert.bmp";
  SetLastError("boom");
  // Clearing [LastError] with empty text shows no box, so only one dialog is recorded.
  SetLastError("");
  ASSERT_EQ(dialogs.queries.size(), 1u);
  EXPECT_EQ(dialogs.queries[0].kind, "error");
  EXPECT_EQ(dialogs.queries[0].title, "Errore");
  EXPECT_EQ(dialogs.queries[0].text, "boom");
  EXPECT_EQ(dialogs.queries[0].buttons, std::vector<AnsiString>{"Va bene"});
  EXPECT_EQ(dialogs.queries[0].picture, "alert.bmp");

  std::vector<AnsiString> sent;
  env.debuggerAttached = true;
  env.debuggerLastError = [&](const AnsiString& t) { sent.push_back(t); };
  // With the last argument true, the text reaches the debugger but shows no box; a write from a
  // command does both.
  SetVariable("[LastError]", "from the interpreter", true);
  EXPECT_EQ(dialogs.queries.size(), 1u);
  SetVariable("[lasterror]", "from a command");
  EXPECT_EQ(dialogs.queries.size(), 2u);
  EXPECT_EQ(sent, (std::vector<AnsiString>{"from the interpreter", "from a command"}));
  env.showErrors = false;
  // With errors hidden, no box is shown.
  SetLastError("quiet");
  EXPECT_EQ(dialogs.queries.size(), 2u);
}

TEST_F(VarsStore, SpecialVariables) {
  ASSERT_EQ(SpecialVarIndex("pagenumber"), 1);
  EXPECT_EQ(SpecialVarIndex("PubTop"), 65);
  // [LastError] is not in the special table and is stored as an ordinary variable.
  EXPECT_EQ(SpecialVarIndex("LastError"), -1);
  int writable = 0;
  for (int i = 0; i < kSpecialVarCount; ++i) writable += SpecialVarTable()[i].writable;
  EXPECT_EQ(writable, 17);

  EXPECT_EQ(Get("Embedded"), "embedded:\\\\\\");
  EXPECT_EQ(Get("VellionVersion"), "571.0");
  EXPECT_EQ(Get("VLMode"), "R");
  EXPECT_EQ(Get("PageTitle"), "");  // no provider yet
  // This program links the core alone: the start-up check would name what the
  // pages and the window provide in the player.
  const std::vector<AnsiString> problems = SpecialVarProblems();
  for (const char* p : {"PageTitle: no provider, reads as empty", "PageNumberOffset: writable, but writes are lost"})
    EXPECT_NE(std::find(problems.begin(), problems.end(), p), problems.end()) << p;
  for (const char* core : {"Time", "CommandLine", "DecimalSymbol", "MailServer", "HDSerialNum"})
    for (const auto& p : problems) EXPECT_NE(p.rfind(std::string(core) + ":", 0), 0u) << p;
  SetVariable("[PageNumberOffset]", "3");  // writable without provider: ignored
  EXPECT_EQ(Get("LastError"), "");

  DefineVariable("[c]", "Currency", "", false);
  // The decimal symbol also changes how Currency values are written, so "1.5" reads back as
  // "1,50".
  SetVariable("[DecimalSymbol]", ",");
  EXPECT_EQ(Get("DecimalSymbol"), ",");
  SetVariable("[c]", "1.5");
  EXPECT_EQ(Get("c"), "1,50");
  // A value longer than one character sets the symbol back to ".".
  SetVariable("[DecimalSymbol]", "ab");
  EXPECT_EQ(Get("DecimalSymbol"), ".");

  // Registering a provider succeeds only for a name in the special table; unknown names are
  // refused.
  EXPECT_TRUE(RegisterSpecialVar("PageTitle", [](TDateTime) { return AnsiString("Home"); }));
  EXPECT_EQ(Get("pagetitle"), "Home");
  EXPECT_FALSE(RegisterSpecialVar("NotSpecial", {}));
  RegisterSpecialVar("PageTitle", {});
}

TEST_F(VarsStore, CurrentDirWriteFailureLeavesMessage304) {
  const auto before = std::filesystem::current_path();
  // The directory change fails, so message 304 is left, the working directory stays as it was, and
  // reading it back ends in "/".
  SetVariable("[CurrentDir]", "/no/such/folder/at/all");
  EXPECT_EQ(Get("LastError"), Msg(304));
  EXPECT_EQ(std::filesystem::current_path(), before);
  AnsiString cur = Get("CurrentDir");
  EXPECT_EQ(cur.back(), '/');
}

// A clock whose wall time moves on by a second at every reading, so values
// taken from separate readings cannot agree by chance.
class TickingWallClock : public Clock {
 public:
  // Only wall time moves; the monotonic time stays at zero and timers never fire.
  int64_t NowMs() override { return 0; }
  // Each call adds 1000 ms and counts one read in `reads`.
  int64_t WallMs() override { return 978307200000LL + 1000 * reads++; }
  TimerId StartTimer(int64_t, std::function<void()>) override { return 1; }
  void CancelTimer(TimerId) override {}
  void Yield() override {}
  // The condition is checked once, with no waiting.
  bool RunUntil(const std::function<bool()>& done, int64_t) override { return done(); }
  bool IsVirtual() const override { return true; }
  int reads = 0;
};

TEST_F(VarsStore, TimeVariablesOfOneTextAgree) {
  // "Now" is taken once per substitution, however many time variables the
  // text holds and however much time their reading takes.
  auto clock = std::make_unique<TickingWallClock>();
  TickingWallClock& ticking = *clock;
  InstallClock(std::move(clock));
  AnsiString t = ExpandVariables("[Time24]|[Hour]:[Minute]:[Second]");
  // Four time variables in one text cost exactly one clock reading.
  const int readsOfOneText = ticking.reads;
  AnsiString later = ExpandVariables("[Time24]");
  size_t bar = t.find('|');
  ASSERT_NE(bar, AnsiString::npos);
  AnsiString a = t.substr(0, bar), b = t.substr(bar + 1);
  // Time24 is h:nn:ss; rebuild it from the parts.
  EXPECT_EQ(a, b);
  EXPECT_EQ(readsOfOneText, 1);
  // A second text reads the clock again, one second later, so its time differs.
  EXPECT_NE(later, a);  // the clock did move between texts
}

}  // namespace
