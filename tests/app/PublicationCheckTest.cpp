// The publication check as a library: block words, the limits of this
// system, function files and the counting of many findings.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "actions/CommandApi.h"
#include "actions/CommandTable.h"
#include "actions/FunctionFiles.h"
#include "app/PublicationCheck.h"
#include "runtime/PackageWriter.h"
#include "support/TestSupport.h"

using namespace vl;
using vltest::TempDir;

namespace {

struct Packed {
  TempDir t;
  AnsiString path;
};

// A package of `publication` and `files` (name, data).
void Pack(Packed& p, const std::string& publication, std::vector<std::pair<std::string, std::string>> files = {}) {
  PackageWriter w;
  w.AddEntry({"RUNTIME.PUB", kEntryPublication, publication});
  for (auto& [name, data] : files) w.AddEntry({name, 0, data});
  p.path = (p.t / "pub.pkg").string();
  AnsiString error;
  ASSERT_TRUE(w.WriteFile(p.path, "", error)) << error;
}

TCheckOptions Options(THostFacts facts = {}) {
  TCheckOptions o;
  o.facts = facts;
  return o;
}

std::set<std::string> Names(const TCheckReport& r, TCheckKind kind) {
  std::set<std::string> out;
  for (const TCheckFinding* f : r.Of(kind)) out.insert(f->name);
  return out;
}

// "a¶b" from {"a", "b"}: the lines of one stored action.
std::string Action(std::initializer_list<const char*> lines) {
  std::string s;
  for (const char* l : lines) s += (s.empty() ? "" : "\xB6") + std::string(l);
  return s;
}

}  // namespace

TEST(PublicationCheck, BlockWordsThatDoNotClose) {
  struct Case {
    std::string action;
    std::set<std::string> bad;
  };
  const Case cases[] = {
      {Action({"If \"1\" \"=\" \"1\"", "Else", "SetVar \"[a]\" \"1\"", "EndIf"}), {}},
      {Action({"Loop \"1\" \"3\" \"[i]\"", "While \"1\" \"=\" \"2\"", "ExitLoop", "EndWhile", "EndLoop"}), {}},
      {Action({"If \"1\" \"=\" \"1\"", "SetVar \"[a]\" \"1\""}), {"If without EndIf"}},
      {Action({"Else"}), {"Else without If"}},
      {Action({"EndLoop"}), {"EndLoop without Loop"}},
      // The While's end also ends the If inside it, which was never closed.
      {Action({"While \"1\" \"=\" \"1\"", "IfEx \"1 = 1\"", "EndWhile", "EndIf"}),
       {"If without EndIf", "EndIf without If"}},
      {Action({"ExitWhile"}), {"ExitWhile: L'azione di uscita non \xE8 permessa fuori dal ciclo."}},
      {Action({"SetVar \"[a]\" \"1"}), {"SetVar: In questa espressione mancano le virgolette."}},
      {Action({"Call"}), {"Call: Questa azione richiede parametro(i) 1."}},
      {Action({"GoSub \"Nowhere\"", "GotoLine \"Missing\""}),
       {"GoSub: \"Nowhere\" Sottoroutine inesistente!", "GotoLine: \"Missing\" Etichetta inesistente!"}},
      {Action({"GoSub \"Greet\"", "GotoLine \"3\"", ":Here", "GotoLine \"Here\""}), {}},
  };
  for (const Case& c : cases) {
    Packed p;
    Pack(p, "SubroutineAction=:Greet\xB6Return\r\nNEWPAGE=One\r\nPgEnterAction=" + c.action + "\r\n");
    const TCheckReport r = CheckPublication(p.path, Options());
    EXPECT_EQ(Names(r, TCheckKind::BadAction), c.bad) << c.action;
    EXPECT_EQ(r.verdict, c.bad.empty() ? TCheckVerdict::Full : TCheckVerdict::Limited) << c.action;
  }
}

// What this system lacks makes limits, told apart use by use.
TEST(PublicationCheck, LimitsOfThisSystem) {
  Packed p;
  Pack(p,
       "NEWPAGE=One\r\nPgEnterAction=" +
           Action({"PlaySoundFile \"tune.mid\" \"\"", "PlaySoundFile \"click.wav\" \"\"", "SoundBuzzer"}) + "\r\n",
       {{"tune.mid", "MThd"}, {"click.wav", "RIFF"}});

  THostFacts everything;
  EXPECT_EQ(CheckPublication(p.path, Options(everything)).verdict, TCheckVerdict::Full);

  THostFacts noMidi;
  noMidi.soundMissing = "MIDI: no soundfont";
  TCheckReport r = CheckPublication(p.path, Options(noMidi));
  ASSERT_EQ(r.Of(TCheckKind::Limited).size(), 1u);
  EXPECT_EQ(r.Of(TCheckKind::Limited)[0]->name, "PlaySoundFile");
  EXPECT_EQ(r.Of(TCheckKind::Limited)[0]->places[0].line, 1);
  EXPECT_EQ(r.Command("PlaySoundFile")->status, TCommandStatus::Limited);
  EXPECT_EQ(r.Command("SoundBuzzer")->status, TCommandStatus::Built);

  THostFacts silent;
  silent.soundMissing = "all sound: built without Qt Multimedia";
  r = CheckPublication(p.path, Options(silent));
  EXPECT_EQ(r.Of(TCheckKind::Limited).size(), 2u);  // PlaySoundFile (both uses) and SoundBuzzer
  EXPECT_EQ(r.Find(TCheckKind::Limited, "PlaySoundFile")->count, 2);
  EXPECT_EQ(r.verdict, TCheckVerdict::Limited);
}

// Function files named by Call are checked too, as files of their own: a
// VBScript one cannot run here, an action-language one is parsed with its
// places counted from the file's first line, and the files it calls are
// followed once.
TEST(PublicationCheck, FunctionFilesOfThePackage) {
  Packed p;
  Pack(p, "StartupAction=" + Action({"Call \"calc.vfn\" \"1\"", "Call \"vb.vfn\"", "Call \"js.vfn\"", "Call \"gone.vfn\""}) + "\r\n",
       {{"calc.vfn", "{Vellion Function}\r\nParam=[A]|Number\r\n{End}\r\nFrob \"1\"\r\nCall \"calc.vfn\" \"2\"\r\n"},
        {"vb.vfn", "{Vellion Function}\r\nLanguage=VBScript\r\n{End}\r\nx = 1\r\n"},
        {"js.vfn", "{Vellion Function}\r\nLanguage=JScript\r\n{End}\r\nvar x = 1;\r\n"}});
  const TCheckReport r = CheckPublication(p.path, Options());
  const TCheckFinding* frob = r.Find(TCheckKind::UnknownCommand, "Frob");
  ASSERT_NE(frob, nullptr);
  EXPECT_EQ(frob->count, 1);
  EXPECT_EQ(frob->places[0].file, "calc.vfn");
  EXPECT_EQ(frob->places[0].line, 4);
  ASSERT_NE(r.Find(TCheckKind::Limited, "vb.vfn"), nullptr);
  EXPECT_NE(r.Find(TCheckKind::Limited, "vb.vfn")->detail.find("VBScript"), std::string::npos);
  // JavaScript runs where the program has its engine (a module the check
  // never loads).
  EXPECT_EQ(r.Find(TCheckKind::Limited, "js.vfn"), nullptr);
  THostFacts noScript;
  noScript.javaScript = false;
  EXPECT_NE(CheckPublication(p.path, Options(noScript)).Find(TCheckKind::Limited, "js.vfn"), nullptr);
  EXPECT_NE(r.Find(TCheckKind::MissingFile, "gone.vfn"), nullptr);
  EXPECT_TRUE(r.Of(TCheckKind::UnusedEntry).empty());
}

// A publication of 100,000 lines and 50,000 actions sharing one fault: one
// finding that counts them all and keeps only its first places.
TEST(PublicationCheck, ManyActionsMakeOneCountedFinding) {
  std::string pub = "NEWPAGE=One\r\n";
  constexpr int kActions = 50000;
  pub.reserve(kActions * 48);
  for (int i = 0; i < kActions; ++i)
    pub += "OBJECTTYPE=15\r\nOBJACTION=GotoPage \"Nowhere\"\xB6SetVar \"[n]\" \"" + std::to_string(i) + "\"\r\n";
  Packed p;
  Pack(p, pub);
  const TCheckReport r = CheckPublication(p.path, Options());
  EXPECT_EQ(r.objects, kActions);
  EXPECT_EQ(r.actions, kActions);
  EXPECT_EQ(r.actionLines, 2 * kActions);
  ASSERT_EQ(r.findings.size(), 1u);
  EXPECT_EQ(r.findings[0].name, "Nowhere");
  EXPECT_EQ(r.findings[0].count, kActions);
  EXPECT_EQ(r.findings[0].places.size(), TCheckOptions().maxPlaces);
  EXPECT_EQ(r.Command("SetVar")->count, kActions);
  EXPECT_EQ(r.Command("SetVar")->places.size(), TCheckOptions().maxPlaces);
}

// A command without a handler in this build is reported as not built, once
// per command with its first place, and limits the play.
TEST(PublicationCheck, CommandsWithoutAHandlerAreNotBuilt) {
  TCommandTable& table = CommandTable();
  const ActionRecord* rec = table.FindBuiltin(cmd::RunInRectangle);
  ASSERT_NE(rec, nullptr);
  const CommandHandler handler = rec->handler;
  table.UpdateHandler(cmd::RunInRectangle, nullptr);
  Packed p;
  Pack(p, "NEWPAGE=One\r\nPgEnterAction=" +
              Action({"RunInRectangle \"Box\" \"prog\" \"\" \"\" \"\" \"[r]\"",
                      "RunInRectangle \"Box\" \"other\" \"\" \"\" \"\" \"[r]\""}) +
              "\r\n");
  const TCheckReport r = CheckPublication(p.path, Options());
  table.UpdateHandler(cmd::RunInRectangle, handler);
  const auto found = r.Of(TCheckKind::NotBuilt);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->name, "RunInRectangle");
  EXPECT_EQ(found[0]->count, 2);
}
