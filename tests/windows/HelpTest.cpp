// The help file: which program each kind of file goes to, what is said when
// none can show it, and a setting that names its file through variables.
#include <gtest/gtest.h>

#include "actions/Vars.h"
#include "runtime/Machine.h"
#include "runtime/Session.h"
#include "support/TestSupport.h"
#include "windows/Help.h"

using namespace vl;

namespace {

// Answers the programs a test says are installed; starts none.
struct FakeDesktop : RecordingHelpHost {
  QStringList installed;
  QString FindProgram(const QString& name) override {
    return installed.contains(name) ? "/usr/bin/" + name : QString();
  }
};

class Help : public ::testing::Test {
 protected:
  void SetUp() override { SetHelpHost(&host); }
  void TearDown() override { SetHelpHost(nullptr); }
  std::string File(const char* name) {
    const std::string path = (dir / name).string();
    vltest::WriteFileBytes(path, "help");
    return path;
  }
  FakeDesktop host;
  vltest::TempDir dir;
  SessionScope session_;  // the variables the setting names are this test's own
};

TEST_F(Help, EachKindGoesToItsProgramOrSaysWhyNot) {
  struct Case {
    const char* file;
    QStringList installed;
    const char* program;  // null: not opened
    const char* error;    // the start of the error
  } cases[] = {
      {"guide.htm", {}, "xdg-open", ""},
      {"guide.pdf", {}, "xdg-open", ""},
      {"guide.chm", {"kchmviewer"}, "/usr/bin/kchmviewer", ""},
      {"guide.chm", {"xchm", "kchmviewer"}, "/usr/bin/xchm", ""},
      {"GUIDE.HLP", {"wine"}, "/usr/bin/wine", ""},
      {"guide.chm", {}, nullptr, "No viewer for .chm help files is installed"},
      {"guide.hlp", {}, nullptr, "No viewer for .hlp help files is installed"},
  };
  for (const Case& c : cases) {
    host.launches.clear();
    host.installed = c.installed;
    const std::string path = File(c.file);
    SetHelpFileSetting(path);
    AnsiString error;
    const bool opened = OpenPublicationHelp("Topic", error);
    EXPECT_EQ(opened, c.program != nullptr) << c.file;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.file << ": " << error;
    if (!c.program) {
      EXPECT_TRUE(host.launches.empty()) << c.file;
      continue;
    }
    ASSERT_EQ(host.launches.size(), 1u) << c.file;
    EXPECT_EQ(host.launches[0].program, c.program);
    EXPECT_EQ(host.launches[0].args.last(), QString::fromStdString(path));
  }
}

TEST_F(Help, SettingWithVariablesNamesTheFileNoneOpensNothing) {
  const std::string path = File("mine.htm");
  SetVariable("[HelpDir]", dir.path().string());
  SetHelpFileSetting("[HelpDir]/mine.htm");
  AnsiString error;
  EXPECT_TRUE(OpenPublicationHelp("", error));
  ASSERT_EQ(host.launches.size(), 1u);
  EXPECT_EQ(host.launches[0].args, QStringList{QString::fromStdString(path)});

  host.launches.clear();
  SetHelpFileSetting("[HelpDir]/gone.htm");
  EXPECT_FALSE(OpenPublicationHelp("", error));
  EXPECT_NE(error.find("gone.htm"), AnsiString::npos);

  SetHelpFileSetting("");
  error.clear();
  EXPECT_TRUE(OpenPublicationHelp("x", error));
  EXPECT_EQ(error, "");
  EXPECT_TRUE(host.launches.empty());

  SetHelpFileSetting(path);
  {
    // A machine of the confined kind, with none of its parts, is safe mode.
    Machine confined(Machine::Kind::Confined, &TheMachine());
    MachineScope inForce(confined);
    EXPECT_FALSE(OpenPublicationHelp("", error));
  }
  EXPECT_EQ(error.rfind("Safe mode refused HelpTopic", 0), 0u) << error;
  EXPECT_TRUE(host.launches.empty());
}

}  // namespace
