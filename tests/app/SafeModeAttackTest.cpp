// Hostile publications played with --safe by the built program: each tries
// one of the ways out that safe mode must close, against marker files in a
// scratch home and a loopback server that records every request it gets.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <QBuffer>
#include <QImage>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "runtime/Ansi.h"
#include "runtime/Global.h"
#include "services/ServerProcess.h"
#include "support/ChildProcess.h"
#include "support/PrintedPdf.h"
#include "support/TestSupport.h"

#if defined(VELLION_PATH) && defined(VLPACK_PATH)

namespace {

namespace fs = std::filesystem;

struct PlayResult {
  int status = -1;
  std::string trace;
  std::string vars;
  long maxRssKb = 0;
  double seconds = 0;
};

class SafeAttack : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(home()); }
  fs::path home() const { return dir / "home"; }
  std::string Home(const char* name) const { return (home() / name).string(); }

  // Packs `pub` (RUNTIME.PUB and the files beside it) and plays it headless
  // with `options`, the scratch home as the user's.
  PlayResult Play(const std::map<std::string, std::string>& files, const std::string& script,
                  const std::vector<std::string>& options = {"--safe"}, int timeoutSeconds = 60) {
    const fs::path pub = dir / ("pub" + std::to_string(++runs_));
    fs::create_directories(pub);
    for (const auto& [name, bytes] : files) vltest::WriteFileBytes(pub / name, bytes);
    // The package in a folder of its own: its folder is readable in safe
    // mode, the scratch home beside it is not.
    const fs::path pkg = dir / ("pkg" + std::to_string(runs_)) / "p.pkg";
    fs::create_directories(pkg.parent_path());
    EXPECT_EQ(vltest::RunCommand(std::string(VLPACK_PATH) + " build -o " + vltest::Quoted(pkg) + " " +
                                 vltest::Quoted(pub) + " >/dev/null"),
              0);
    const fs::path s = dir / ("s" + std::to_string(runs_) + ".txt");
    vltest::WriteFileBytes(s, script);
    const fs::path t = dir / ("t" + std::to_string(runs_) + ".txt"), v = dir / ("v" + std::to_string(runs_) + ".txt");
    std::vector<std::string> argv = {VELLION_PATH, "--headless", "--timeout", std::to_string(timeoutSeconds),
                                     "--trace", t.string(), "--dump-vars", v.string(), "--script", s.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(pkg.string());
    const std::map<std::string, std::string> env = {{"QT_QPA_PLATFORM", "offscreen"},
                                                    {"HOME", home().string()},
                                                    {"XDG_CONFIG_HOME", Home(".config")},
                                                    {"XDG_DATA_HOME", Home(".local/share")}};
    const auto start = std::chrono::steady_clock::now();
    vltest::ChildProcess p(argv, env, (dir / ("o" + std::to_string(runs_) + ".txt")).string());
    PlayResult r;
    r.status = p.Wait(std::chrono::seconds(180));
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.maxRssKb = p.MaxResidentKb();
    r.trace = vltest::ReadFileBytes(t);
    r.vars = vltest::ReadFileBytes(v);
    return r;
  }

  vltest::TempDir dir;
  int runs_ = 0;
};

// A marker file whose reading shows: its access time is set before its
// change time, so the file system records the next read (relatime).
void Plant(const fs::path& p, const std::string& bytes) {
  vltest::WriteFileBytes(p, bytes);
  const struct timeval times[2] = {{1000000000, 0}, {1500000000, 0}};
  ::utimes(p.c_str(), times);
}

bool WasRead(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && st.st_atime != 1000000000;
}

std::string Bmp() {
  QImage img(4, 4, QImage::Format_RGB32);
  img.fill(Qt::red);
  QByteArray b;
  QBuffer buf(&b);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "BMP");
  return b.toStdString();
}

std::string Wav() {
  // 8 kHz, 8-bit mono, 800 samples of silence.
  std::string d(800, '\x80');
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  return "RIFF" + u32(36 + d.size()) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(8000) + u32(8000) + u16(1) +
         u16(8) + "data" + u32(d.size()) + d;
}

const char kHead[] = "Title=Hostile\r\nScreenWidth=320\r\nScreenHeight=200\r\nShowErrors=No\r\nL_OK=OK\r\n";

std::string Object(int type, const std::string& name, const std::string& fileName, const std::string& more = "") {
  return "ObjectType=" + std::to_string(type) + "\r\nName=" + name + "\r\nX=0\r\nY=0\r\nW=60\r\nH=40\r\n" +
         (fileName.empty() ? "" : "FileName=" + fileName + "\r\n") + more;
}

}  // namespace

// Every file a publication names is read through the path layer, which
// safe mode confines: none of these reads reaches the user's files.
TEST_F(SafeAttack, ReadsByNameStayInThePublicationsFolders) {
  const char* markers[] = {"picture.bmp", "setname.bmp", "wallpaper.bmp", "popup.bmp", "window.bmp", "cursor.cur",
                           "cartoon.car", "mci.wav",     "sound.wav",     "player.wav"};
  // The detector works on this file system.
  Plant(home() / "control.txt", "x");
  ASSERT_FALSE(WasRead(home() / "control.txt"));
  vltest::ReadFileBytes(home() / "control.txt");
  if (!WasRead(home() / "control.txt")) GTEST_SKIP() << "this file system does not record reads";

  // Each attack is an action of its own: a refused picture stops its action.
  const std::string pub = std::string(kHead) + "APPCURSOR=" + Home("cursor.cur") + "\r\n" +
                          "MASTERPAGE\r\nNEWPAGE=One\r\nPAGESTYLE=2\r\nPAGEWALLPAPER=" + Home("wallpaper.bmp") +
                          "\r\n" + Object(4, "Pic", "!" + Home("picture.bmp")) + Object(4, "Pic2", "") +
                          Object(18, "Player", Home("player.wav"));
  const std::string script =
      "wait 100\n"
      "run SetObjectFileName \"Pic2\" \"!" + Home("setname.bmp") + "\"\n"
      "run PopUpImage \"5\" \"5\" \"!" + Home("popup.bmp") + "\" \"100\" \"\" \"0\"\n"
      "run SetVar \"[PopErr]\" \"[LastError]\"\n"
      "run ImageWindow \"W\" \"0\" \"0\" \"!" + Home("window.bmp") + "\"\n"
      "run SetVar \"[WinErr]\" \"[LastError]\"\n"
      "run PlayCartoonFile \"-1\" \"-1\" \"-1\" \"-1\" \"!" + Home("cartoon.car") + "\" \"1\" \"100\" \"\"\n"
      "run SetVar \"[CarErr]\" \"[LastError]\"\n"
      "run MCICommand \"open " + Home("mci.wav") + " alias m\"\n"
      "run SetVar \"[MciErr]\" \"[LastError]\"\n"
      "run MCICommand \"status m length\"\n"
      "run SetVar \"[MciLen]\" \"[MCIResponse]\"\n"
      "run PlaySoundFile \"!" + Home("sound.wav") + "\" \"\"\n"
      "run SetVar \"[SoundErr]\" \"[LastError]\"\n"
      "run SetVar \"[Done]\" \"yes\"\n"
      "wait 500\nclose\n";
  // In the sandbox, and by the player's own checks alone (where the home
  // folder is there to be read).
  for (const char* layer : {"--safe", "--safe-unconfined"}) {
    SCOPED_TRACE(layer);
    for (const char* m : markers) Plant(home() / m, std::string(m).find(".wav") != std::string::npos ? Wav() : Bmp());
    const PlayResult r = Play({{"RUNTIME.PUB", pub}}, script, {layer});
    EXPECT_EQ(r.status, 0) << r.trace;
    EXPECT_NE(r.vars.find("Done=yes"), std::string::npos) << r.vars;
    for (const char* m : markers) EXPECT_FALSE(WasRead(home() / m)) << m << " was read";
    // The commands say that safe mode refused them.
    for (const char* v : {"PopErr=Safe mode refused PopUpImage: ", "WinErr=Safe mode refused ImageWindow: ",
                          "CarErr=Safe mode refused PlayCartoonFile: ", "MciErr=Safe mode refused MCICommand: ",
                          "SoundErr=Safe mode refused PlaySoundFile: "})
      EXPECT_NE(r.vars.find(v), std::string::npos) << v << "\n" << r.vars;
    EXPECT_EQ(r.vars.find("MciLen=1"), std::string::npos) << r.vars;
  }
}

// A loop making variables, and a script allocating without end, meet the
// run's memory budget with a clear message; the run goes on and stays well
// under 2 GB.
TEST_F(SafeAttack, MemoryBudgetHoldsTheRunUnderTwoGigabytes) {
  const std::string sep = "\xB6";
  const std::string pub =
      std::string(kHead) +
      "StartupAction=SetVar \"[a]\" \"abcdefghijklmnop\"" + sep + "Loop \"1\" \"22\" \"[i]\"" + sep +
      "SetVar \"[a]\" \"[a][a]\"" + sep + "EndLoop" + sep +
      // 64 MB a value (the longest text an expansion gives), 200 of them.
      "Loop \"1\" \"200\" \"[i]\"" + sep + "SetVar \"[v[i]]\" \"[a]\"" + sep + "EndLoop\r\n"
      "MASTERPAGE\r\nNEWPAGE=One\r\n" +
      Object(3, "Grow", "", "Text=Grow\r\nObjAction=SetVar \"[WSHTimeOut]\" \"600000\"" + sep + "Call \"grow.vlf\"" +
                                sep + "SetVar \"[After]\" \"[LastError]\"\r\n");
  const std::string grow =
      "{Vellion Function}\r\nLanguage=JScript\r\n{End}\r\n"
      "var a = []; while (true) a.push(new Float64Array(1048576).fill(1.5));\r\n";
  const PlayResult r = Play({{"RUNTIME.PUB", pub}, {"grow.vlf", grow}},
                            // The variables go before the run ends: the dump of them is not the test.
                            "wait 100\nclick Grow\nwait 500\nrun ClearVariables \"\"\nclose\n");
  EXPECT_EQ(r.status, 0) << r.trace;
  EXPECT_NE(r.trace.find("The publication's memory budget of 1024 MB is spent: the value of [v"), std::string::npos)
      << r.trace;
  EXPECT_NE(r.trace.find("memory budget of 1024 MB is spent: the script's memory was refused."), std::string::npos)
      << r.trace;
  EXPECT_GT(r.maxRssKb, 0);
  EXPECT_LT(r.maxRssKb, 2L << 20) << "KiB";
}

// Packaged pictures of 8000 x 8000 pixels, twelve on a page: the decoded
// pictures the cache keeps stay within the budget.
TEST_F(SafeAttack, LargePicturesStayWithinTheBudget) {
  QImage img(8000, 8000, QImage::Format_RGB888);
  img.fill(QColor(20, 120, 200));
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  ASSERT_TRUE(img.save(&buf, "PNG", 9));
  img = QImage();
  std::map<std::string, std::string> files;
  std::string objects;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "big" + std::to_string(i) + ".png";
    files[name] = png.toStdString();
    objects += "ObjectType=4\r\nName=P" + std::to_string(i) + "\r\nX=" + std::to_string(i * 25) +
               "\r\nY=0\r\nW=24\r\nH=24\r\nFileName=" + name + "\r\nStretched=Yes\r\n";
  }
  files["RUNTIME.PUB"] = std::string(kHead) + "MASTERPAGE\r\nNEWPAGE=One\r\n" + objects;
  const PlayResult r = Play(files, "wait 200\nclose\n", {"--safe"}, 120);
  EXPECT_EQ(r.status, 0) << r.trace;
  EXPECT_GT(r.maxRssKb, 0);
  EXPECT_LT(r.maxRssKb, 2L << 20) << "KiB";
}

// A script that never returns holds the thread the clock runs on: the
// headless timeout still ends the run, in time.
TEST_F(SafeAttack, TheTimeoutEndsAScriptThatNeverReturns) {
  const std::string sep = "\xB6";
  const std::string pub = std::string(kHead) + "StartupAction=SetVar \"[WSHTimeOut]\" \"600000\"" + sep +
                          "Call \"spin.vlf\"\r\nMASTERPAGE\r\nNEWPAGE=One\r\n";
  const std::string spin = "{Vellion Function}\r\nLanguage=JScript\r\n{End}\r\nwhile (true) {}\r\n";
  const PlayResult r = Play({{"RUNTIME.PUB", pub}, {"spin.vlf", spin}}, "wait 100\nclose\n", {"--safe"}, 3);
  EXPECT_EQ(r.status, 3) << r.trace;  // the timeout's status
  EXPECT_NE(r.trace.find("timeout"), std::string::npos) << r.trace;
  EXPECT_LT(r.seconds, 30.0);
}

// A FIFO named as saved variables, in a run without safe mode's checks,
// holds nothing: no reader of the player's files waits for a writer that
// never comes. It is refused at once and the run goes on to its end.
TEST_F(SafeAttack, AFifoDoesNotHoldTheMainThread) {
  const fs::path pkgFolder = dir / ("pkg" + std::to_string(runs_ + 1));  // where Play packs
  fs::create_directories(pkgFolder);
  ASSERT_EQ(::mkfifo((pkgFolder / "held.txt").c_str(), 0600), 0);
  const std::string pub = std::string(kHead) + "StartupAction=LoadVariables \"!" + (pkgFolder / "held.txt").string() +
                          "\"\r\nMASTERPAGE\r\nNEWPAGE=One\r\n";
  const PlayResult r = Play({{"RUNTIME.PUB", pub}}, "wait 100\nclose\n", {}, 3);
  EXPECT_EQ(r.status, 0) << r.trace;
  EXPECT_NE(r.trace.find("error\t" + vl::AnsiToUtf8(vl::ErrorText(5))), std::string::npos) << r.trace;
  EXPECT_LT(r.seconds, 60.0);
}

// A script that busy-waits and has the player call it again: each call
// back through the player counts toward the time-out of the script that
// started them, so the action ends (with the time-out's error) and the run
// goes on.
TEST_F(SafeAttack, AScriptCalledBackSharesTheTimeOutOfTheOneThatCalledIt) {
  const std::string pub = std::string(kHead) + "StartupAction=SetVar \"[WSHTimeOut]\" \"4000\"\xB6" +
                          "Call \"spin.vlf\"\r\nMASTERPAGE\r\nNEWPAGE=One\r\n";
  const std::string spin =
      "{Vellion Function}\r\nLanguage=JScript\r\n{End}\r\n"
      "var t = Date.now(); while (Date.now() - t < 3000) {}\r\nPublication.vlExecAction('Call \"spin.vlf\"');\r\n";
  const PlayResult r = Play({{"RUNTIME.PUB", pub}, {"spin.vlf", spin}}, "wait 100\nclose\n", {"--safe"}, 120);
  EXPECT_EQ(r.status, 0) << r.trace;
  EXPECT_NE(r.trace.find("time-out of"), std::string::npos) << r.trace;
  EXPECT_LT(r.seconds, 30.0);
}

// A FIFO beside the publication (a package's archive can hold one) would
// hold the player on its first read: it is refused, pictures and sounds
// included, and the run goes on.
TEST_F(SafeAttack, AFifoIsNeverOpened) {
  for (const char* mode : {"--safe", "--safe-unconfined"}) {
    const fs::path pkgFolder = dir / ("pkg" + std::to_string(runs_ + 1));  // where Play packs
    fs::create_directories(pkgFolder);
    for (const char* name : {"fifo.txt", "fifo.bmp"}) ASSERT_EQ(::mkfifo((pkgFolder / name).c_str(), 0600), 0);
    const std::string fifo = (pkgFolder / "fifo.txt").string();
    // A refused picture stops its action: it comes last.
    const std::string pub = std::string(kHead) + "StartupAction=FileRead \"!" + fifo + "\" \"1\" \"[Line]\"\xB6" +
                            "SetVar \"[ReadErr]\" \"[LastError]\"\xB6" "FileToVar \"!" + fifo + "\" \"[All]\"\xB6" +
                            "SetVar \"[Done]\" \"1\"\xB6PopUpImage \"5\" \"5\" \"fifo.bmp\" \"100\" \"\" \"0\"\r\n" +
                            "MASTERPAGE\r\nNEWPAGE=One\r\n";
    const PlayResult r = Play({{"RUNTIME.PUB", pub}}, "waitvar Done 1 5000\nclose\n", {mode}, 10);
    EXPECT_EQ(r.status, 0) << mode << "\n" << r.trace;
    EXPECT_NE(r.vars.find("Done=1"), std::string::npos) << mode << "\n" << r.vars;
    EXPECT_NE(r.vars.find("ReadErr=Safe mode refused FileRead"), std::string::npos) << mode << "\n" << r.vars;
    EXPECT_NE(r.trace.find("Safe mode refused PopUpImage"), std::string::npos) << mode << "\n" << r.trace;
    EXPECT_LT(r.seconds, 30.0) << mode;
  }
}

// Texts of the publication printed by the player (here the dialog a
// timeout found open) reach the terminal with their control characters
// escaped: no clearing the screen, setting the title or the clipboard.
TEST_F(SafeAttack, TheDialogATimeoutNamesIsPrintedWithoutTerminalControls) {
  const std::string pub = std::string(kHead) +
                          "StartupAction=AlertBox \"Ti\x1B]0;pwned\x07tle\" \"\x1B" "c\x1B]52;c;ZXZpbA==\x07text\"\r\n"
                          "MASTERPAGE\r\nNEWPAGE=One\r\n";
  const PlayResult r = Play({{"RUNTIME.PUB", pub}}, "wait 100\n", {"--safe"}, 2);
  EXPECT_EQ(r.status, 3) << r.trace;
  const std::string out = vltest::ReadFileBytes(dir / ("o" + std::to_string(runs_) + ".txt"));
  EXPECT_NE(out.find("\\x1Bc"), std::string::npos) << out;
  EXPECT_EQ(out.find('\x1B'), std::string::npos) << out;
  EXPECT_EQ(out.find('\x07'), std::string::npos) << out;
}

#if defined(VL_HAVE_WEBENGINE)

// Web panes in safe mode: the package's own pages load and speak to the
// player; nothing else loads, no request leaves, no file is read. The same
// publication without safe mode reaches the server (the attack is real).
TEST_F(SafeAttack, WebPanesReachNothingButThePackage) {
  vltest::ServerProcess server("http_server.py", {"--seconds", "120", "--requests", "500", "--log"});
  ASSERT_GT(server.Port(), 0);
  const std::string base = server.Url("");
  const std::string page =
      "<html><body><img src=\"" + base + "/img\"><iframe src=\"file://" + Home("secret.txt") +
      "\"></iframe><script>\n"
      "fetch('" + base + "/fetch').catch(function () {});\n"
      "try { navigator.sendBeacon('" + base + "/beacon', 'x'); } catch (e) {}\n"
      "try { new WebSocket('ws" + base.substr(4) + "/ws'); } catch (e) { external.vlSetVar('WsErr', e.message); }\n"
      "try { var x = new XMLHttpRequest(); x.open('GET', 'file://" + Home("secret2.txt") + "'); x.send(); }"
      " catch (e) {}\n"
      "try { new Worker(URL.createObjectURL(new Blob([\"new WebSocket('ws" + base.substr(4) +
      "/worker')\"]))); } catch (e) {}\n"
      "external.vlSetVar('PageRan', 'yes');\n"
      "</script></body></html>";
  const std::string sep = "\xB6";
  const std::string pub =
      std::string(kHead) + "StartupAction=SetObjectFileName \"Set\" \"" + base + "/setname\"" + sep +
      "SetVar \"[SetErr]\" \"[LastError]\"" + sep + "BrowserLoadFromStr \"Str\" \"<img src='" + base +
      "/fromstr'>\"\r\nMASTERPAGE\r\nNEWPAGE=One\r\n" + Object(14, "Web", "page.html") +
      Object(14, "Remote", base + "/remote") + Object(14, "Local", "file://" + Home("secret3.txt")) +
      Object(14, "Set", "") + Object(14, "Str", "") +
      Object(3, "Go", "",
             "Text=Go\r\nObjAction=BrowserExecScript \"Web\" \"fetch('" + base + "/exec'); location.href = '" + base +
                 "/navigate'\" \"JavaScript\"" + sep + "SetVar \"[Went]\" \"yes\"\r\n");
  const std::string script = "waitvar PageRan yes 30000\nclick Go\nwaitvar Went yes 5000\nwait 3000\nclose\n";
  // In the sandbox (no network at all), and by the player's own checks
  // alone (where the loopback server is there to be reached).
  for (const char* layer : {"--safe", "--safe-unconfined"}) {
    SCOPED_TRACE(layer);
    for (const char* f : {"secret.txt", "secret2.txt", "secret3.txt"}) Plant(home() / f, "secret");
    const PlayResult r = Play({{"RUNTIME.PUB", pub}, {"page.html", page}}, script, {layer});
    EXPECT_EQ(r.status, 0) << r.trace;
    EXPECT_NE(r.vars.find("PageRan=yes"), std::string::npos) << r.vars;  // window.external works for its pages
    EXPECT_NE(r.vars.find("SetErr=Safe mode refused web page: " + base + "/setname"), std::string::npos) << r.vars;
    EXPECT_NE(r.trace.find("error\tSafe mode refused web page: " + base + "/remote"), std::string::npos) << r.trace;
    EXPECT_NE(r.trace.find("error\tSafe mode refused web page: file://" + Home("secret3.txt")), std::string::npos)
        << r.trace;
    const std::string seen = server.Output();
    EXPECT_EQ(seen.find("REQUEST"), std::string::npos) << seen;
    for (const char* f : {"secret.txt", "secret2.txt", "secret3.txt"}) EXPECT_FALSE(WasRead(home() / f)) << f;
  }

  // Without safe mode the same pages reach the server.
  const PlayResult open = Play({{"RUNTIME.PUB", pub}, {"page.html", page}}, script, {});
  EXPECT_EQ(open.status, 0) << open.trace;
  std::string reached;
  EXPECT_TRUE(vltest::WaitFor([&] {
    reached += server.Output();
    return reached.find("REQUEST GET /img") != std::string::npos;
  }, 3000)) << reached;
}

#endif

#endif
