// vlpack check, run as the program: publications packed with vlpack build,
// the JSON report parsed (never compared as text) and the exit statuses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/TestSupport.h"

using vltest::TempDir;
using vltest::WriteFileBytes;
namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

Outcome Vlpack(const std::vector<std::string>& args, const TempDir& t) {
  std::string cmd = Quote(VLPACK_PATH);
  for (const auto& a : args) cmd += " " + Quote(a);
  const fs::path err = t / "stderr.txt";
  cmd += " 2>" + Quote(err.string());
  Outcome r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.err = vltest::ReadFileBytes(err);
  return r;
}

// A publication line by line, "\xB6" between the lines of an action.
std::string Pub(std::initializer_list<const char*> lines) {
  std::string s;
  for (const char* l : lines) s += std::string(l) + "\r\n";
  return s;
}

// The smallest Windows DLL header: "MZ", the PE header's offset at 0x3C, and
// "PE\0\0" with the i386 machine number.
std::string WindowsDllHead() {
  std::string s(0x100, '\0');
  s[0] = 'M';
  s[1] = 'Z';
  s[0x3C] = 0x40;
  s.replace(0x40, 4, std::string("PE\0\0", 4));
  s[0x44] = 0x4C;
  s[0x45] = 0x01;
  return s;
}

QJsonObject ParseReport(const Outcome& r) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << r.out;
  return doc.object();
}

// The findings of `kind` named `name` (any name when empty).
std::vector<QJsonObject> Findings(const QJsonObject& report, const QString& kind, const QString& name = {}) {
  std::vector<QJsonObject> out;
  for (const QJsonValue& v : report["findings"].toArray()) {
    const QJsonObject f = v.toObject();
    if (f["kind"].toString() == kind && (name.isEmpty() || f["name"].toString() == name)) out.push_back(f);
  }
  return out;
}

struct VlpackCheck : ::testing::Test {
  TempDir t;
  fs::path src = t / "src";

  Outcome Check(const std::string& publication, std::vector<std::string> options = {}) {
    WriteFileBytes(src / "RUNTIME.PUB", publication);
    const fs::path pkg = t / "pub.pkg";
    Outcome b = Vlpack({"build", "-o", pkg.string(), src.string()}, t);
    EXPECT_EQ(b.status, 0) << b.err;
    options.insert(options.begin(), "check");
    options.push_back(pkg.string());
    return Vlpack(options, t);
  }
};

}  // namespace

// One publication with a fault of every kind: each is reported once, with its
// place, and the verdict lists the limits.
TEST_F(VlpackCheck, EveryKindOfFindingWithItsPlace) {
  WriteFileBytes(src / "pics" / "here.bmp", "BM");
  WriteFileBytes(src / "spare.txt", "nobody names me");
  WriteFileBytes(src / "old.dll", WindowsDllHead());
  fs::copy_file(VL_HELLO_PLUGIN, src / "hello.so");
  Outcome r = Check(Pub({
      "Title=Every fault",
      "StartupAction=SetVar \"[a]\" \"1\"\xB6If \"[a]\" \"=\" \"1\"\xB6" "AlertBox \"x\" \"y\"",
      "NEWPAGE=One",
      "PgEnterAction=GotoPage \"Nowhere\"\xB6GotoPage \"Chapter[n]\"\xB6" "RunInRectangle \"Next\" \"prog\" \"\" \"\" \"\" \"[r]\"",
      "OBJECTTYPE=3",
      "NAME=Next",
      "OBJACTION=Frobnicate \"1\"\xB6SetVar \"[a]\"\xB6HideObject \"Ghost\" \"None\" \"0\"\xB6PlaySoundFile \"gone.wav\" \"\"",
      "OBJECTTYPE=4",
      "NAME=Pic",
      "FILENAME=pics\\here.bmp",
      "OBJECTTYPE=4",
      "NAME=Lost",
      "FILENAME=pics\\lost.bmp",
  }), {"--json"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  const QJsonObject report = ParseReport(r);
  EXPECT_EQ(report["verdict"].toString(), "limited");

  auto one = [&](const char* kind, const char* name) {
    auto f = Findings(report, kind, name);
    EXPECT_EQ(f.size(), 1u) << kind << " " << name << "\n" << r.out;
    return f.empty() ? QJsonObject() : f[0];
  };
  QJsonObject f = one("unknown-command", "Frobnicate");
  EXPECT_EQ(f["where"].toObject()["page"].toString(), "One");
  EXPECT_EQ(f["where"].toObject()["object"].toString(), "Next");
  EXPECT_EQ(f["where"].toObject()["action"].toString(), "OBJACTION");
  EXPECT_EQ(f["where"].toObject()["line"].toInt(), 1);

  f = one("bad-action", "SetVar: Questa azione richiede parametro(i) 2.");
  EXPECT_EQ(f["where"].toObject()["line"].toInt(), 2);
  f = one("bad-action", "If without EndIf");
  EXPECT_EQ(f["where"].toObject()["action"].toString(), "STARTUPACTION");
  EXPECT_EQ(f["where"].toObject()["line"].toInt(), 2);

  EXPECT_TRUE(Findings(report, "not-built").empty());  // every command is in this build
  one("missing-page", "Nowhere");
  f = one("not-checkable", "Chapter[n]");
  EXPECT_FALSE(f["limitsPlay"].toBool());
  f = one("missing-object", "Ghost");
  EXPECT_EQ(f["where"].toObject()["line"].toInt(), 3);
  one("missing-file", "gone.wav");
  f = one("missing-file", "pics\\lost.bmp");
  EXPECT_EQ(f["where"].toObject()["object"].toString(), "Lost");
  EXPECT_EQ(f["where"].toObject()["action"].toString(), "FILENAME");
  EXPECT_TRUE(Findings(report, "missing-file", "pics\\here.bmp").empty());
  one("unused-entry", "spare.txt");
  EXPECT_TRUE(Findings(report, "unused-entry", "pics\\here.bmp").empty());

  f = one("plugin", "hello.so");
  EXPECT_TRUE(f["loads"].toBool());
  f = one("plugin", "old.dll");
  EXPECT_FALSE(f["loads"].toBool());
  EXPECT_TRUE(f["detail"].toString().contains("Windows DLL")) << f["detail"].toString().toStdString();

  // The unknown command may be a plug-in's: the report says so.
  EXPECT_TRUE(one("unknown-command", "Frobnicate")["detail"].toString().contains("plug-in"));

  // Commands: every use counted, with its status.
  bool sawSetVar = false;
  for (const QJsonValue& v : report["commands"].toArray()) {
    const QJsonObject c = v.toObject();
    if (c["name"].toString() == "SetVar") {
      sawSetVar = true;
      EXPECT_EQ(c["count"].toInt(), 1);  // the one with the wrong count is a bad action, not a use
      EXPECT_EQ(c["status"].toString(), "built");
    }
    if (c["name"].toString() == "RunInRectangle") {  // "limited" without an X11 display
      EXPECT_NE(c["status"].toString(), "not-built");
    }
  }
  EXPECT_TRUE(sawSetVar);
  EXPECT_TRUE(report["summary"].toString().startsWith("plays with limits: ")) << report["summary"].toString().toStdString();
}

// The limited kind: safe mode refuses the internet commands and loads no
// plug-in; without --safe the same publication plays fully.
TEST_F(VlpackCheck, SafeModeMakesRefusedCommandsLimits) {
  const std::string pub = Pub({"NEWPAGE=One", "PgEnterAction=InternetGet \"http://127.0.0.1/\" \"[r]\" \"\""});
  Outcome plain = Check(pub, {"--json"});
  EXPECT_EQ(plain.status, 0) << plain.out;
  EXPECT_EQ(ParseReport(plain)["verdict"].toString(), "full");

  Outcome safe = Check(pub, {"--json", "--safe"});
  EXPECT_EQ(safe.status, 1) << safe.out;
  const QJsonObject report = ParseReport(safe);
  auto f = Findings(report, "limited", "InternetGet");
  ASSERT_EQ(f.size(), 1u) << safe.out;
  EXPECT_EQ(f[0]["detail"].toString(), "refused in safe mode");
}

TEST_F(VlpackCheck, ExitStatusesAndTheTextReport) {
  // Plays fully: a text report ending in its verdict.
  Outcome full = Check(Pub({"NEWPAGE=One", "PgEnterAction=SetVar \"[a]\" \"1\""}));
  EXPECT_EQ(full.status, 0) << full.out;
  EXPECT_NE(full.out.find("Verdict: plays fully\n"), std::string::npos) << full.out;
  EXPECT_NE(full.out.find("SetVar"), std::string::npos);

  // Will not start: two objects of one name on a page, as the player refuses them.
  Outcome fails = Check(Pub({"NEWPAGE=One", "OBJECTTYPE=5", "NAME=Box", "OBJECTTYPE=5", "NAME=box"}), {"--json"});
  EXPECT_EQ(fails.status, 2) << fails.out;
  const QJsonObject report = ParseReport(fails);
  EXPECT_EQ(report["verdict"].toString(), "fails");
  EXPECT_TRUE(report["summary"].toString().contains("already exists")) << fails.out;

  // Not a package: the player's message, status 3, and still a JSON document.
  WriteFileBytes(t / "plain.txt", "just text");
  Outcome bad = Vlpack({"check", "--json", (t / "plain.txt").string()}, t);
  EXPECT_EQ(bad.status, 3);
  EXPECT_EQ(ParseReport(bad)["verdict"].toString(), "fails");
  EXPECT_NE(bad.err.find("plain.txt"), std::string::npos) << bad.err;
  Outcome missing = Vlpack({"check", (t / "absent.pkg").string()}, t);
  EXPECT_EQ(missing.status, 3);

  // A package without a publication text will not start.
  fs::path files = t / "files";
  WriteFileBytes(files / "a.txt", "a");
  const fs::path pkg = t / "files.pkg";
  ASSERT_EQ(Vlpack({"build", "-o", pkg.string(), "--files-only", files.string()}, t).status, 0);
  Outcome noPub = Vlpack({"check", "--json", pkg.string()}, t);
  EXPECT_EQ(noPub.status, 2) << noPub.out;
  EXPECT_EQ(ParseReport(noPub)["verdict"].toString(), "fails");
}

// The sample publication checks clean: every file it names is packed and
// every command it uses is built.
TEST(VlpackCheckSample, SamplePlaysFully) {
  TempDir t;
  const fs::path pkg = t / "sample.pkg";
  ASSERT_EQ(Vlpack({"build", "-o", pkg.string(), VL_SAMPLE_DIR}, t).status, 0);
  Outcome r = Vlpack({"check", "--json", pkg.string()}, t);
  const QJsonObject report = ParseReport(r);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(report["verdict"].toString(), "full");
  EXPECT_EQ(report["counts"].toObject()["pages"].toInt(), 4);
  EXPECT_TRUE(Findings(report, "missing-file").empty()) << r.out;
}
