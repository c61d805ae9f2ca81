// The automation object of a page from outside the package: a page served by
// a real HTTP server on 127.0.0.1, shown by the built program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "services/ServerProcess.h"
#include "support/PrintedPdf.h"
#include "support/TestSupport.h"

#if defined(VELLION_PATH) && defined(VLPACK_PATH) && defined(VL_HAVE_WEBENGINE)

namespace {

// A publication of two browser objects showing `url`, one with the
// enhanced security (the default), one without.
void WritePublication(const std::filesystem::path& folder, const std::string& url) {
  std::filesystem::create_directories(folder);
  std::string pub =
      "Title=Outside\r\nScreenWidth=320\r\nScreenHeight=240\r\nShowErrors=No\r\nL_OK=OK\r\n"
      "StartupAction=SetVar \"[Greeting]\" \"caf\xE9\"\r\nMASTERPAGE\r\nNEWPAGE=One\r\n";
  for (const char* name : {"Safe", "Open"}) {
    pub += std::string("ObjectType=14\r\nName=") + name + "\r\nX=0\r\nY=" + (name[0] == 'S' ? "0" : "120") +
           "\r\nW=320\r\nH=110\r\nFileName=" + url + "?" + name + "\r\nObjExitAction=SetVar \"[Loaded" + name +
           "]\" \"yes\"\r\n";
    if (name[0] == 'O') pub += "EnhSecurity=No\r\n";
  }
  vltest::WriteFileBytes(folder / "RUNTIME.PUB", pub);
}

}  // namespace

TEST(WebAutomation, PageFromTheInternetRunsActionsUnderItsBrowsersRestrictions) {
  vltest::TempDir dir;
  // The page names its browser from its own address, reads a variable set
  // by the publication, writes one, and asks for a restricted command.
  vltest::WriteFileBytes(dir / "www" / "page.html",
                         "<html><body><script>\n"
                         "var who = location.search.substring(1);\n"
                         "external.vlSetVar('Seen' + who, external.vlGetVar('Greeting') + ' ' + location.protocol);\n"
                         "external.vlExecAction('SetVar \"[Ran' + who + ']\" \"yes\"\\r\\n"
                         "FileRead \"missing.txt\" \"1\" \"[Got' + who + ']\"\\r\\n"
                         "SetVar \"[Past' + who + ']\" \"yes\"');\n"
                         "</script></body></html>\n");
  vltest::ServerProcess server("http_server.py", {"--root", QString::fromStdString((dir / "www").string()),
                                                  "--seconds", "60", "--requests", "20"});
  ASSERT_GT(server.Port(), 0);
  WritePublication(dir / "pub", server.Url("/file/page.html"));
  ASSERT_EQ(vltest::RunCommand(std::string(VLPACK_PATH) + " build -o " + vltest::Quoted(dir / "p.pkg") + " " +
                               vltest::Quoted(dir / "pub")),
            0);
  vltest::WriteFileBytes(dir / "s.txt",
                         "waitvar LoadedSafe yes 20000\nwaitvar LoadedOpen yes 20000\n"
                         "waitvar RanSafe yes 5000\nwaitvar PastOpen yes 5000\nwait 100\nclose\n");
  // The player's per-user state goes to the test's own folder.
  const std::string home = (dir / "home").string();
  const int status = vltest::RunCommand(
      "QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=" + vltest::Quoted(home + "/config") +
      " XDG_DATA_HOME=" + vltest::Quoted(home + "/data") + " " + std::string(VELLION_PATH) + " --headless --timeout 60 --trace " +
      vltest::Quoted(dir / "t.txt") + " --dump-vars " + vltest::Quoted(dir / "v.txt") + " --script " +
      vltest::Quoted(dir / "s.txt") + " " + vltest::Quoted(dir / "p.pkg") + " 2>/dev/null");
  EXPECT_EQ(status, 0);
  const std::string vars = vltest::ReadFileBytes(dir / "v.txt");
  // Texts cross into the page and back as they are.
  EXPECT_NE(vars.find("SeenSafe=caf\xC3\xA9 http:"), std::string::npos) << vars;
  EXPECT_NE(vars.find("SeenOpen=caf\xC3\xA9 http:"), std::string::npos) << vars;
  // With the enhanced security the restricted command stops the action
  // where it stands; without it the action runs through.
  EXPECT_NE(vars.find("RanSafe=yes"), std::string::npos) << vars;
  EXPECT_EQ(vars.find("PastSafe="), std::string::npos) << vars;
  EXPECT_NE(vars.find("PastOpen=yes"), std::string::npos) << vars;
  const std::string trace = vltest::ReadFileBytes(dir / "t.txt");
  EXPECT_NE(trace.find("error\tFileRead"), std::string::npos) << trace;
}

#endif
