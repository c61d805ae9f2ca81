// Safe mode's disk budget: what a publication can leave in its data folder,
// bytes and entries, through every command that writes there; and a link
// in the data folder does not lead a write out of it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/SafeMode.h"
#include "platform/WinPath.h"
#include "runtime/DiskBudget.h"
#include "runtime/NativePath.h"
#include "runtime/Package.h"
#include "runtime/Session.h"
#include "services/ConfinedRun.h"
#include "services/SafeModeCommands.h"
#include "support/ActionRunner.h"
#include "support/TestSupport.h"

using namespace vltest;
namespace fs = std::filesystem;

namespace {

class SafeDiskBudget : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "pub");
    fs::create_directories(dir / "extract");
    oldData = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    vl::DriveMap() = {(dir / "drives").string(), {}, 0};
    vl::ThePackage().SetHostFolder(Pub());
    safe.emplace(Pub() + "/quiz.pkg", Pub(), vl::FromNativePath((dir / "extract").string()));
  }
  void TearDown() override {
    safe.reset();
    vl::DriveMap() = {};
    if (oldData.empty()) ::unsetenv("XDG_DATA_HOME");
    else ::setenv("XDG_DATA_HOME", oldData.c_str(), 1);
  }
  std::string Pub() const { return vl::FromNativePath((dir / "pub").string()); }
  fs::path Data(const char* name) const { return fs::path(vl::SafeDataFolder()) / name; }

  TempDir dir;
  std::optional<ConfinedRun> safe;
  vl::SessionScope session;  // the package's folder is this test's own
  std::string oldData;
};

}  // namespace

TEST_F(SafeDiskBudget, WritesBeyondTheBudgetAreRefusedAndChangeNothing) {
  ASSERT_EQ(vl::DiskBudgetFolder(), vl::SafeDataFolder());
  EXPECT_EQ(vl::DiskBudgetBytes(), vl::kDefaultDiskBudget);
  vl::SetDiskBudget(vl::SafeDataFolder(), 100000, 30);
  const std::string fill = "SetVar \"[big]\" \"" + std::string(60000, 'x') + "\"\n";
  const std::string refused = "The publication's disk budget of 0 MB is spent: ";
  struct {
    const char* what;
    std::string action;
    std::string error;  // its start
    const char* untouched;  // a file of the data folder that stays as it was, or none
  } cases[] = {
      {"a whole file", fill + "FileWrite \"a.txt\" \"ALL\" \"[big]\"", "", nullptr},
      {"a second one", fill + "FileWrite \"b.txt\" \"ALL\" \"[big]\"", refused + "the file \"", nullptr},
      {"an appended line", fill + "FileWrite \"a.txt\" \"APPEND\" \"[big]\"", refused, "publication/a.txt"},
      {"saved variables", fill + "SaveVariables \"!" + Data("vars.txt").string() + "\"", refused, nullptr},
      {"a copy", "FileCopy \"a.txt\" \"c.txt\"", refused, nullptr},
      {"a registry value", fill + "RegistryWrite \"HKEY_CURRENT_USER\" \"Software\\Q\\v\" \"[big]\"", refused, nullptr},
      {"the space given back", fill + "FileErase \"a.txt\"\nFileWrite \"b.txt\" \"ALL\" \"[big]\"", "", nullptr},
  };
  std::string before;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.untouched) before = ReadFileBytes(Data(c.untouched));
    const ActionRun r = RunActionText(c.action);
    EXPECT_EQ(r.LastError().substr(0, c.error.size()), c.error) << r.LastError();
    if (!c.error.empty()) {
      EXPECT_NE(r.LastError().find(" was refused."), std::string::npos) << r.LastError();
    }
    if (c.untouched) EXPECT_EQ(ReadFileBytes(Data(c.untouched)), before);
  }
  EXPECT_FALSE(fs::exists(Data("publication/c.txt")));
  EXPECT_FALSE(fs::exists(Data("vars.txt")));
  EXPECT_EQ(fs::file_size(Data("publication/b.txt")), 60000u);

  // Entries: folders made in a loop meet the count of entries.
  const ActionRun r = RunActionText("Loop \"1\" \"100\" \"[i]\"\nCreateFolder \"!C:\\d[i]\"\n"
                                    "If \"[LastError]\" \"<>\" \"\"\nSetVar \"[at]\" \"[i]\"\nExitLoop\nEndIf\nEndLoop");
  EXPECT_EQ(r.LastError().rfind("The publication's disk budget of 30 files and folders is spent: the folder \"", 0), 0u)
      << r.LastError();
  int64_t bytes = 0, entries = 0;
  vl::MeasureDiskUse(bytes, entries);
  // The drive's folder, which the path layer makes when the drive is first
  // named, may come on top.
  EXPECT_LE(entries, 31);
  EXPECT_GT(std::stoi(r.Var("at")), 10);
}

TEST_F(SafeDiskBudget, ALinkInTheDataFolderLeadsNoWriteOut) {
  fs::create_directories(dir / "outside");
  WriteFileBytes(dir / "outside" / "victim.txt", "mine");
  // Planted by code inside the sandbox, which can make links.
  fs::create_directories(Data("drives/c"));
  fs::create_symlink(dir / "outside" / "victim.txt", Data("drives/c/link.txt"));
  fs::create_symlink("real.txt", Data("drives/c/inside.txt"));
  WriteFileBytes(dir / "pub" / "own.txt", "the publication's");
  fs::create_symlink(dir / "pub" / "own.txt", Data("drives/c/topub.txt"));
  const ActionRun r = RunActionText("FileWrite \"!C:\\link.txt\" \"ALL\" \"x\"\nSetVar \"[e1]\" \"[LastError]\"\n"
                                    "FileWrite \"!C:\\topub.txt\" \"ALL\" \"z\"\nSetVar \"[e2]\" \"[LastError]\"\n"
                                    "FileWrite \"!C:\\inside.txt\" \"ALL\" \"y\"");
  EXPECT_NE(r.Var("e1"), "");
  EXPECT_EQ(ReadFileBytes(dir / "outside" / "victim.txt"), "mine");
  // Into the publication's folder, which is read-only: its stand-in.
  EXPECT_EQ(r.Var("e2"), "");
  EXPECT_EQ(ReadFileBytes(dir / "pub" / "own.txt"), "the publication's");
  EXPECT_EQ(ReadFileBytes(Data("publication/own.txt")), "z");
  // A link that stays inside is written through, as outside safe mode.
  EXPECT_EQ(r.LastError(), "");
  EXPECT_TRUE(fs::is_symlink(Data("drives/c/inside.txt")));
  EXPECT_EQ(ReadFileBytes(Data("drives/c/real.txt")), "y");
}
