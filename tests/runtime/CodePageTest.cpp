// The publication's code page: conversions of the single- and double-byte
// code pages, the byte searches that must step over whole characters, and
// the choice of the code page from hints and texts.
#include "runtime/CodePage.h"

#include <gtest/gtest.h>

#include <QString>

#include "actions/ActionText.h"
#include "runtime/Ansi.h"
#include "runtime/Global.h"
#include "support/ActionRunner.h"
#include "support/CodePageSamples.h"
#include "support/TestSupport.h"

using namespace vl;
using vltest::InCodePage;
using vltest::kCodePageSamples;
using vltest::CodePageSample;

namespace {

struct CodePageScope {
  explicit CodePageScope(int cp) { EXPECT_TRUE(SetActiveCodePage(cp)) << cp; }
  ~CodePageScope() { SetActiveCodePage(1252); }
};

}  // namespace

// Every code page reads the authoring tool's bytes as their characters and
// writes them back byte for byte.
TEST(CodePages, ConvertBothWaysByteForByte) {
  for (const CodePageSample& s : kCodePageSamples) {
    SCOPED_TRACE(s.cp);
    CodePageScope scope(s.cp);
    const std::string bytes = InCodePage(s.cp, s.utf8);
    EXPECT_EQ(AnsiToQString(bytes), QString::fromUtf8(s.utf8));
    EXPECT_EQ(AnsiToUtf8(bytes), s.utf8);
    EXPECT_EQ(Utf8ToAnsi(s.utf8), bytes);
    EXPECT_EQ(IsMultiByteCodePage(), s.cp >= 932 && s.cp <= 950);
  }
  // A character the code page lacks becomes "?", and a lead byte at the
  // end of a text (a cut one) stands alone without taking anything along.
  CodePageScope scope(932);
  EXPECT_EQ(Utf8ToAnsi("a\xD7\xA9" "b"), "a?b");
  EXPECT_EQ(AnsiToQString("a\x95").size(), 2);
  EXPECT_EQ(AnsiToQString("\x95\r\n").size(), 3);
}

// The second byte of a double-byte character may be "\xB6", "\\", "[", "]"
// or "|": no search of the player takes it for one.
TEST(CodePages, DoubleByteSecondBytesAreNeverSyntax) {
  CodePageScope scope(932);
  const std::string bun = InCodePage(932, "\xE6\x96\x87");      // 95 B6
  const std::string hyou = InCodePage(932, "\xE8\xA1\xA8");     // 95 5C
  const std::string so = InCodePage(932, "\xE3\x82\xBD");       // 83 5C
  const std::string maison = InCodePage(932, "\xE3\x83\xA1\xE3\x83\xBC\xE3\x82\xBE\xE3\x83\xB3");  // 81 5B, 83 5D
  const std::string po = InCodePage(932, "\xE3\x83\x9D");       // 83 7C
  ASSERT_EQ(bun, "\x95\xB6");
  ASSERT_EQ(po, "\x83\x7C");

  // The line joiner of stored texts.
  EXPECT_EQ(ExpandLineBreaks("a" + bun + "\xB6" "b"), "a" + bun + "\r\nb");
  std::vector<std::string> lines;
  ForEachActionLine("SetVar \"[x]\" \"" + bun + "\"\xB6" "Beep", true,
                    [&](std::string_view l) { lines.emplace_back(l); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "SetVar \"[x]\" \"" + bun + "\"");
  // The bar of item lists and dialog texts.
  EXPECT_EQ(BarsToLineBreaks(po + "|" + po), po + "\r\n" + po);
  EXPECT_EQ(FieldOf(po + "|b", 1), po);
  // Backslashes of paths.
  EXPECT_EQ(FindChar(hyou + "\\x", '\\'), 2u);
  EXPECT_EQ(RFindChar("a\\" + so, '\\'), 1u);
  // Case folding never touches a second byte (a katakana A is 83 41, a small ya 83 61).
  const std::string a = InCodePage(932, "\xE3\x82\xA2");
  EXPECT_EQ(AnsiLower("X" + a), "x" + a);
  EXPECT_FALSE(SameTextAnsi(a, "\x83\x61"));
  EXPECT_TRUE(SameTextAnsi("Ab" + a, "aB" + a));
  EXPECT_EQ(AnsiCaseHash()("AB" + maison), AnsiCaseHash()("ab" + maison));

  // The same through the action language.
  const vltest::ActionRun r = vltest::RunActionText(
      "SetVar \"[" + maison + "]\" \"" + hyou + "\"\n"
      "SetVar \"[copy]\" \"[" + maison + "]\"\n"
      "StrLen \"" + maison + po + "\" \"[len]\"\n"
      "SubStr \"" + maison + "\" \"2\" \"2\" \"[sub]\"\n"
      "StrDel \"" + maison + "\" \"1\" \"3\" \"[del]\"\n"
      "StrIns \"x\" \"" + maison + "\" \"2\" \"[ins]\"\n"
      "SearchStr \"|\" \"" + maison + "|\" \"[pos]\"\n"
      "SearchStr \"" + so + "\" \"a" + hyou + so + "\" \"[pos2]\"\n"
      "StrReplace \"" + maison + "|" + po + "\" \"|\" \"/\" \"[rep]\"\n"
      "StrParse \"" + po + "|" + so + "\" \"|\" \"[part]\" \"[parts]\"\n"
      "StrLower \"A" + a + "\" \"[lower]\"\n"
      "ExtractFileName \"C:\\" + hyou + "\\" + so + ".txt\" \"[name]\"\n"
      "ExtractFilePath \"C:\\" + hyou + "\\" + so + ".txt\" \"[path]\"\n");
  EXPECT_EQ(r.Var("copy"), hyou);
  EXPECT_EQ(r.Var("len"), "5");
  EXPECT_EQ(r.Var("sub"), maison.substr(2, 4));
  EXPECT_EQ(r.Var("del"), maison.substr(6));
  EXPECT_EQ(r.Var("ins"), maison.substr(0, 2) + "x" + maison.substr(2));
  EXPECT_EQ(r.Var("pos"), "5");
  EXPECT_EQ(r.Var("pos2"), "3");
  EXPECT_EQ(r.Var("rep"), maison + "/" + po);
  EXPECT_EQ(r.Var("parts"), "2");
  EXPECT_EQ(r.Var("part1"), po);
  EXPECT_EQ(r.Var("part2"), so);
  EXPECT_EQ(r.Var("lower"), "a" + a);
  EXPECT_EQ(r.Var("name"), so + ".txt");
  EXPECT_EQ(r.Var("path"), "C:\\" + hyou + "\\");
}

// Chinese has the same trap: two characters that end in B6.
TEST(CodePages, ChineseLineJoinerTrap) {
  CodePageScope scope(936);
  const std::string an = InCodePage(936, "\xE5\xB2\xB8\xE6\x8A\x95");
  ASSERT_EQ(an, "\xB0\xB6\xCD\xB6");
  EXPECT_EQ(ExpandLineBreaks(an + "\xB6" + an), an + "\r\n" + an);
  // 0xB6 is also a lead byte there: between statements it still joins
  // lines before a command's letters, inside quotes it is its character
  // (this one is B6 73, a lead byte and an "s").
  CodePageScope big5(950);
  const std::string button = InCodePage(950, "\xE9\x88\x95");
  ASSERT_EQ(button, "\xB6s");
  const std::string stored = "SetVar \"[x]\" \"" + button + "\"\xB6" "SetVar \"[y]\" \"" + button + "\"";
  EXPECT_EQ(ExpandActionLineBreaks(stored),
            "SetVar \"[x]\" \"" + button + "\"\r\nSetVar \"[y]\" \"" + button + "\"");
  std::vector<std::string> lines;
  ForEachActionLine(stored, true, [&](std::string_view l) { lines.emplace_back(l); });
  EXPECT_EQ(lines, (std::vector<std::string>{"SetVar \"[x]\" \"" + button + "\"", "SetVar \"[y]\" \"" + button + "\""}));
}

TEST(CodePages, ChosenFromHintsDetectionAndOption) {
  for (const CodePageSample& s : kCodePageSamples) {
    SCOPED_TRACE(s.cp);
    const std::string text = InCodePage(s.cp, s.utf8);
    // Each object's font character set names the system.
    const std::string pub = "TITLE=x\r\nNEWPAGE=P\r\nOBJECTTYPE=1\r\nTEXT=" + text + "\r\nFONTCHARSET=" +
                            std::to_string(s.charset) + "\r\n";
    CodePageChoice c = ChooseCodePage(pub, 0);
    EXPECT_EQ(c.codePage, s.cp);
    EXPECT_EQ(c.source, CodePageSource::Publication);
    EXPECT_EQ(c.reason, "FONTCHARSET=" + std::to_string(s.charset));
    // The user's choice wins over everything.
    EXPECT_EQ(ChooseCodePage(pub, 1252).codePage, 1252);
    EXPECT_EQ(ChooseCodePage(pub, 1252).source, CodePageSource::Option);
  }
  // Rich texts say it in their own words.
  EXPECT_EQ(ChooseCodePage("TEXT={\\rtf1\\ansi\\ansicpg1251 x}", 0).codePage, 1251);
  EXPECT_EQ(ChooseCodePage("TEXT={\\rtf1{\\fonttbl{\\f0\\fcharset161 Arial;}}}", 0).codePage, 1253);
  // ANSI and default character sets say nothing.
  EXPECT_EQ(ChooseCodePage("FONTCHARSET=0\r\nFONTCHARSET=1\r\n", 0).source, CodePageSource::Default);
}

TEST(CodePages, DetectedOnlyWhenTheTextsCannotBeWestern) {
  // Texts without a hint whose script the detector knows.
  const struct {
    int cp;
    const char* utf8;
  } kDetected[] = {
      {1251, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80! \xD0\x9D\xD0\xB0\xD0\xB6\xD0\xBC\xD0\xB8\xD1\x82\xD0\xB5 \xD0\xBA\xD0\xBD\xD0\xBE\xD0\xBF\xD0\xBA\xD1\x83"},
      {1250, "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84. Prosz\xC4\x99 klikn\xC4\x85\xC4\x87 przycisk."},
      {932, "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\xE4\xB8\x96\xE7\x95\x8C\xE3\x80\x81\xE3\x83\x9C\xE3\x82\xBF\xE3\x83\xB3\xE3\x82\x92\xE6\x8A\xBC\xE3\x81\x97\xE3\x81\xA6\xE3\x81\x8F\xE3\x81\xA0\xE3\x81\x95\xE3\x81\x84"},
      {1255, "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D, \xD7\x9C\xD7\x97\xD7\xA5 \xD7\xA2\xD7\x9C \xD7\x94\xD7\x9B\xD7\xA4\xD7\xAA\xD7\x95\xD7\xA8"},
  };
  for (const auto& d : kDetected) {
    SCOPED_TRACE(d.cp);
    const CodePageChoice c = ChooseCodePage("CAPTION=" + InCodePage(d.cp, d.utf8) + "\r\n", 0);
    EXPECT_EQ(c.codePage, d.cp);
    EXPECT_EQ(c.source, CodePageSource::Detected);
  }
  // Western texts stay Windows-1252, whatever a detector would say of them
  // (it takes Icelandic for Turkish).
  const char* const kWestern[] = {
      "Gr\xC3\xBC\xC3\x9F" "e aus M\xC3\xBCnchen, sch\xC3\xB6ne Stra\xC3\x9F" "e, \xC3\x84pfel und \xC3\x96l",
      "\xC3\x87" "a a \xC3\xA9t\xC3\xA9 tr\xC3\xA8s \xC3\xA9l\xC3\xA9gant, o\xC3\xB9 est la fen\xC3\xAAtre? No\xC3\xABl, l\xE2\x80\x99" "\xC3\xA9t\xC3\xA9",
      "Bl\xC3\xA5" "b\xC3\xA6rsyltet\xC3\xB8y p\xC3\xA5 sm\xC3\xB8rbr\xC3\xB8" "d, \xC3\x86r\xC3\xB8, \xC3\xA4iti",
      "Preis: 20 \xE2\x82\xAC \xE2\x80\x9E" "Anf\xC3\xBChrung\xE2\x80\x9C \xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\x98single\xE2\x80\x99 \xE2\x80\x93 dash \xE2\x80\xA6",
      "\xC3\x9E\xC3\xBD\xC3\xB0ing \xC3\xA1 \xC3\xADslensku, \xC3\xBE\xC3\xBD\xC3\xB0ir",
      "Espa\xC3\xB1ol: \xC2\xBF" "D\xC3\xB3nde est\xC3\xA1 el ba\xC3\xB1o? \xC2\xA1" "Ol\xC3\xA9!",
  };
  for (const char* w : kWestern) {
    SCOPED_TRACE(w);
    const std::string bytes = InCodePage(1252, w);
    EXPECT_TRUE(ReadsAsWestern(bytes));
    const CodePageChoice c = ChooseCodePage("CAPTION=" + bytes + "\r\nACTION=SetVar \"[a]\" \"1\"\xB6" "Beep\r\n", 0);
    EXPECT_EQ(c.codePage, 1252);
    EXPECT_EQ(c.source, CodePageSource::Default);
  }
}
