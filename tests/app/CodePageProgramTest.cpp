// Publications written on Windows systems of other scripts, played by the
// built program: their packages are made here byte by byte (the texts by the
// system's iconv, as the authoring tool wrote them there), and what the run
// shows of them is checked in the trace, the variables, a file it writes, a
// file it reads by a name in its script, two dialogs and the screen.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/wait.h>

#include "runtime/PackageWriter.h"
#include "support/CodePageSamples.h"
#include "support/TestSupport.h"

#if defined(VELLION_PATH)
namespace {

namespace fs = std::filesystem;
using vltest::InCodePage;

// The package of a publication whose texts are the bytes given (its
// structure is ASCII, its stored line joiner 0xB6, whatever the code page).
void WritePackage(const fs::path& path, const std::string& pub) {
  vl::PackageWriter w;
  w.AddEntry({"RUNTIME.PUB", 1, pub});
  vltest::WriteFileBytes(path, w.Build());
}

int Play(const fs::path& dir, const std::string& options, const std::string& script) {
  vltest::WriteFileBytes(dir / "steps.txt", script);
  const std::string cmd = "cd '" + dir.string() + "' && QT_QPA_PLATFORM=offscreen timeout 60 " + VELLION_PATH +
                          " --headless --timeout 30 --script steps.txt --trace trace.txt --dump-vars vars.txt "
                          "--screenshot shot.png " + options + " pub.pkg >/dev/null 2>&1";
  const int st = std::system(cmd.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(CodePageProgram, EveryWindowsSystemsTextsPlayRight) {
  for (const vltest::CodePageSample& s : vltest::kCodePageSamples) {
    SCOPED_TRACE(s.cp);
    vltest::TempDir dir;
    const std::string t = InCodePage(s.cp, s.utf8);
    const std::string u = s.utf8;
    const std::string pub =
        "Title=" + t + "\r\nScreenWidth=320\r\nScreenHeight=120\r\nShowErrors=No\r\nL_OK=OK\r\nL_CANCEL=Cancel\r\n"
        "StartupAction=SetVar \"[greeting]\" \"" + t + "\"\xB6" "FileRead \"" + t + ".txt\" \"1\" \"[fromfile]\"\xB6"
        "FileWrite \"written.txt\" \"1\" \"" + t + "\"\xB6" "AlertBox \"" + t + "\" \"" + t + "|" + t + "\"\xB6"
        "InputBox \"" + t + "\" \"" + t + "\" \"[typed]\"\r\n"
        "MASTERPAGE\r\nNEWPAGE=" + t + "\r\nObjectType=3\r\nName=B\r\nX=10\r\nY=10\r\nW=300\r\nH=40\r\nText=" + t +
        "\r\nFontCharset=" + std::to_string(s.charset) + "\r\n";
    WritePackage(dir / "pub.pkg", pub);
    // A file beside the publication whose name the action writes in its code
    // page: on this system the name is UTF-8.
    vltest::WriteFileBytes(dir / (u + ".txt"), t + "\r\n");
    ASSERT_EQ(Play(dir.path(), "", "answer OK\nanswer OK \"" + u + "\"\nclose\n"), 0) << vltest::ReadFileBytes(dir / "trace.txt");

    const std::string trace = vltest::ReadFileBytes(dir / "trace.txt");
    EXPECT_TRUE(Has(trace, "codepage\t" + std::to_string(s.cp) + "\tpublication\n")) << trace;
    EXPECT_TRUE(Has(trace, "page\t1\t" + u + "\n")) << trace;
    EXPECT_TRUE(Has(trace, "dialog\talert\t" + u + "\t" + u + "|" + u + "\tOK\tOK\n")) << trace;
    EXPECT_TRUE(Has(trace, "dialog\tinput\t" + u + "\t" + u + "\t")) << trace;
    const std::string vars = vltest::ReadFileBytes(dir / "vars.txt");
    for (const char* name : {"greeting=", "fromfile=", "typed="})
      EXPECT_TRUE(Has(vars, name + u + "\r\n")) << name << vars;
    // What the publication writes is its own code page, byte for byte.
    EXPECT_TRUE(Has(vltest::ReadFileBytes(dir / "written.txt"), t)) << vltest::ReadFileBytes(dir / "written.txt");
  }
}

// The same characters written on different systems look the same on the
// screen, and unlike what the Western code page makes of their bytes: two
// ideographs every East Asian code page has, and Cyrillic and Greek words,
// which those code pages hold too.
TEST(CodePageProgram, TheScreenShowsTheCharacters) {
  struct System {
    int cp, charset;
  };
  const struct {
    const char* utf8;
    std::vector<System> systems;
  } kGroups[] = {
      {"\xE6\xBC\xA2\xE5\xAD\x97", {{932, 128}, {936, 134}, {949, 129}, {950, 136}}},
      {"\xD0\x9C\xD0\xB8\xD1\x80", {{1251, 204}, {932, 128}, {936, 134}, {949, 129}}},
      {"\xCE\x9A\xCE\x9F\xCE\xA3\xCE\x9C\xCE\x9F\xCE\xA3", {{1253, 161}, {936, 134}, {950, 136}}},
  };
  for (const auto& group : kGroups) {
    QImage first;
    for (const System& sys : group.systems) {
      SCOPED_TRACE(std::to_string(sys.cp) + " " + group.utf8);
      vltest::TempDir dir;
      const std::string t = InCodePage(sys.cp, group.utf8);
      WritePackage(dir / "pub.pkg", "Title=x\r\nScreenWidth=200\r\nScreenHeight=80\r\nShowErrors=No\r\nMASTERPAGE\r\n"
                                    "NEWPAGE=P\r\nObjectType=3\r\nName=B\r\nX=10\r\nY=10\r\nW=180\r\nH=60\r\nFontSize=24\r\n"
                                    "Text=" + t + "\r\nFontCharset=" + std::to_string(sys.charset) + "\r\n");
      ASSERT_EQ(Play(dir.path(), "", "close\n"), 0);
      const QImage shot(QString::fromStdString((dir / "shot.png").string()));
      ASSERT_FALSE(shot.isNull());
      if (first.isNull()) {
        first = shot;
        ASSERT_EQ(Play(dir.path(), "--codepage 1252", "close\n"), 0);
        EXPECT_TRUE(QImage(QString::fromStdString((dir / "shot.png").string())) != first);
      } else {
        EXPECT_TRUE(shot == first) << "drawn unlike the first system's";
      }
    }
  }
}

}  // namespace
#endif
