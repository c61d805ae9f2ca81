// The program's modules (the web engine, the sound system, the JavaScript
// engine, the network) are loaded only by the runs that use them: what the running
// program has mapped (its own /proc/self/maps, copied by the publication)
// shows which were loaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "services/ServerProcess.h"
#include "support/PrintedPdf.h"
#include "support/TestSupport.h"

#if defined(VELLION_PATH) && defined(VLPACK_PATH) && defined(VL_HAVE_WEBENGINE)

namespace {

namespace fs = std::filesystem;

// A publication of one page; `objects` are its object records. Its start-up
// action runs `startup`.
void WritePublication(const fs::path& folder, const std::string& objects, const std::string& startup = "") {
  fs::create_directories(folder);
  std::string pub = "Title=Lean\r\nScreenWidth=320\r\nScreenHeight=200\r\nShowErrors=No\r\n";
  if (!startup.empty()) pub += "StartupAction=" + startup + "\r\n";
  pub += "MASTERPAGE\r\nNEWPAGE=One\r\n" + objects;
  vltest::WriteFileBytes(folder / "RUNTIME.PUB", pub);
  vltest::WriteFileBytes(folder / "a.html", "<html><body><p>Packed page</p></body></html>\n");
}

const std::string kBrowser =
    "ObjectType=14\r\nName=Web\r\nX=10\r\nY=10\r\nW=200\r\nH=120\r\nFileName=a.html\r\n"
    "ObjExitAction=SetVar \"[Loaded]\" \"yes\"\r\n";
const std::string kFlash = "ObjectType=22\r\nName=Movie\r\nX=10\r\nY=10\r\nW=100\r\nH=100\r\n";
const std::string kButton = "ObjectType=3\r\nName=Go\r\nX=10\r\nY=10\r\nW=80\r\nH=24\r\nCaption=Go\r\n";

void Pack(const fs::path& folder, const fs::path& out, const std::string& host = "") {
  std::string command = VLPACK_PATH;
  command += " build -o " + vltest::Quoted(out);
  if (!host.empty()) command += " --host " + vltest::Quoted(host);
  command += " " + vltest::Quoted(folder);
  ASSERT_EQ(vltest::RunCommand(command), 0);
}

struct Played {
  int status = -1;
  std::string maps, vars;
};

// Plays `program` (with `package`, unless it carries its own) headless with
// `steps`, then copies the program's memory map and closes.
Played Play(const vltest::TempDir& dir, const std::string& program, const std::string& package,
            const std::string& steps, const std::string& options = "") {
  const fs::path maps = dir / "maps.txt", vars = dir / "vars.txt";
  fs::remove(maps);
  vltest::WriteFileBytes(dir / "s.txt", steps + "run FileCopy \"/proc/self/maps\" \"" + maps.string() + "\"\nclose\n");
  const std::string home = (dir / "home").string();
  Played p;
  p.status = vltest::RunCommand("QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=" + vltest::Quoted(home + "/config") +
                                " XDG_DATA_HOME=" + vltest::Quoted(home + "/data") + " timeout 90 " +
                                vltest::Quoted(program) + " --headless" + options + " --timeout 60 --script " +
                                vltest::Quoted(dir / "s.txt") + " --dump-vars " + vltest::Quoted(vars) +
                                (package.empty() ? "" : " " + vltest::Quoted(package)));
  p.maps = vltest::ReadFileBytes(maps);
  p.vars = vltest::ReadFileBytes(vars);
  return p;
}

bool Maps(const std::string& maps, const char* what) { return maps.find(what) != std::string::npos; }

bool MapsEngine(const std::string& maps) {
  return maps.find("libQt6WebEngineCore") != std::string::npos || maps.find("vellion-web.so") != std::string::npos;
}

// Only a publication with a web-browser or a Flash object maps the engine;
// one without runs with none of its libraries, and still has the rest of
// the player (its widgets) mapped.
TEST(WebModule, OnlyPublicationsWithWebObjectsMapTheEngine) {
  const struct {
    const char* name;
    std::string objects;
    bool engine;
  } kCases[] = {{"button", kButton, false}, {"none", "", false}, {"browser", kBrowser + kButton, true},
                {"flash", kFlash, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    vltest::TempDir dir;
    WritePublication(dir / "pub", c.objects);
    Pack(dir / "pub", dir / "p.pkg");
    const bool browser = c.objects.find("ObjectType=14") != std::string::npos;
    const std::string wait = browser ? "waitvar Loaded yes 20000\n" : "wait 50\n";
    const Played p = Play(dir, VELLION_PATH, (dir / "p.pkg").string(), wait);
    EXPECT_EQ(p.status, 0);
    ASSERT_TRUE(Maps(p.maps, "libQt6Widgets")) << "the memory map was not copied";
    EXPECT_EQ(MapsEngine(p.maps), c.engine);
    // A headless run sounds nothing and this one calls no script (the web
    // engine maps Qt's Qml library for itself).
    EXPECT_FALSE(Maps(p.maps, "libQt6Multimedia") || Maps(p.maps, "vellion-sound.so"));
    EXPECT_FALSE(Maps(p.maps, "vellion-script.so"));
    EXPECT_FALSE(Maps(p.maps, "vellion-net.so"));
    // Nor the X extensions a run loads only when it switches the display or
    // types into another program (the web engine maps some for itself).
    if (!c.engine) EXPECT_FALSE(Maps(p.maps, "libXrandr") || Maps(p.maps, "libXtst"));
    if (!c.engine) EXPECT_FALSE(Maps(p.maps, "libQt6Qml.so") || Maps(p.maps, "libQt6Network"));
  }
}

// The network's module loads when a command first reaches the network, and
// that command gets its answer from a real server.
TEST(NetModule, LoadsWhenACommandFirstReachesTheNetwork) {
  vltest::ServerProcess server("http_server.py", {"--seconds", "60", "--requests", "5"});
  ASSERT_GT(server.Port(), 0);
  vltest::TempDir dir;
  WritePublication(dir / "pub", kButton);
  Pack(dir / "pub", dir / "p.pkg");
  const std::string package = (dir / "p.pkg").string();
  const Played idle = Play(dir, VELLION_PATH, package, "wait 50\n");
  EXPECT_EQ(idle.status, 0);
  ASSERT_TRUE(Maps(idle.maps, "libQt6Widgets")) << "the memory map was not copied";
  EXPECT_FALSE(Maps(idle.maps, "vellion-net.so") || Maps(idle.maps, "libQt6Network"));
  const Played asked =
      Play(dir, VELLION_PATH, package, "run InternetFileSize \"" + server.Url("/hello.txt") + "\" \"[Size]\"\nwaitvar Size 5 20000\n");
  EXPECT_EQ(asked.status, 0);
  EXPECT_TRUE(Maps(asked.maps, "vellion-net.so"));
  EXPECT_NE(asked.vars.find("Size=5"), std::string::npos) << asked.vars;
}

// A publication without web objects that hands over to one with a browser
// (RunVellion): the engine loads when the browser first asks for its pane,
// after the start, and the page is shown.
TEST(WebModule, ALaterPublicationsBrowserGetsItsPane) {
  vltest::TempDir dir;
  WritePublication(dir / "second", kBrowser);
  Pack(dir / "second", dir / "second.pkg");
  WritePublication(dir / "first", kButton, "RunVellion \"" + (dir / "second.pkg").string() + "\" \"\"");
  Pack(dir / "first", dir / "first.pkg");
  const Played p = Play(dir, VELLION_PATH, (dir / "first.pkg").string(), "waitvar Loaded yes 30000\n");
  EXPECT_EQ(p.status, 0);
  EXPECT_NE(p.vars.find("Loaded=yes"), std::string::npos) << p.vars;
  EXPECT_TRUE(MapsEngine(p.maps));
}

// A copy of the program made elsewhere (a publication packed onto it) finds
// the module of its build.
TEST(WebModule, ACopyOfTheProgramFindsItsModule) {
  vltest::TempDir dir;
  WritePublication(dir / "pub", kBrowser);
  fs::create_directories(dir / "elsewhere");
  Pack(dir / "pub", dir / "elsewhere" / "show", VELLION_PATH);
  fs::permissions(dir / "elsewhere" / "show", fs::perms::owner_exec, fs::perm_options::add);
  const Played p = Play(dir, (dir / "elsewhere" / "show").string(), "", "waitvar Loaded yes 20000\n");
  EXPECT_EQ(p.status, 0);
  EXPECT_NE(p.vars.find("Loaded=yes"), std::string::npos) << p.vars;
  EXPECT_TRUE(MapsEngine(p.maps));
}

// A run confined by safe mode loads the engine's module inside its sandbox.
TEST(WebModule, ASafeRunLoadsTheModuleInItsSandbox) {
  vltest::TempDir dir;
  WritePublication(dir / "plain", kButton);
  Pack(dir / "plain", dir / "plain.pkg");
  if (Play(dir, VELLION_PATH, (dir / "plain.pkg").string(), "wait 10\n", " --safe").status != 0)
    GTEST_SKIP() << "safe mode cannot make its sandbox here";
  WritePublication(dir / "pub", kBrowser);
  Pack(dir / "pub", dir / "p.pkg");
  const Played p = Play(dir, VELLION_PATH, (dir / "p.pkg").string(), "waitvar Loaded yes 20000\n", " --safe");
  EXPECT_EQ(p.status, 0);
  EXPECT_NE(p.vars.find("Loaded=yes"), std::string::npos) << p.vars;
}

// A function file in JavaScript loads the engine's module when it is first
// called, and runs.
TEST(ScriptModule, AJavaScriptFunctionFileRunsWhenFirstCalled) {
  vltest::TempDir dir;
  WritePublication(dir / "pub", kButton);
  vltest::WriteFileBytes(dir / "pub" / "twice.vfn",
                         "{Vellion Function}\r\nLanguage=JScript\r\nParam=[N]|Number\r\nParam=[R]|Variable\r\n{End}\r\n"
                         "Publication.vlSetVar(\"[R]\", String([N] * 2));\r\n");
  Pack(dir / "pub", dir / "p.pkg");
  const Played p = Play(dir, VELLION_PATH, (dir / "p.pkg").string(), "run Call \"twice.vfn\" \"21\" \"[Twice]\"\n");
  EXPECT_EQ(p.status, 0);
  EXPECT_NE(p.vars.find("Twice=42"), std::string::npos) << p.vars;
  EXPECT_TRUE(Maps(p.maps, "vellion-script.so"));
}

}  // namespace
#endif
