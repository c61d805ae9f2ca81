// Safe mode: a publication's files stay in its own folders (links and ".."
// followed), its registry lies apart from the user's, and the commands that
// reach beyond the player are refused with a message that says so.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QString>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "actions/Vars.h"
#include "platform/RegistryStore.h"
#include "platform/SafeMode.h"
#include "platform/WinPath.h"
#include "runtime/NativePath.h"
#include "runtime/Package.h"
#include "runtime/Session.h"
#include "services/RegistryCommands.h"
#include "services/ConfinedRun.h"
#include "services/SafeModeCommands.h"
#include "support/ActionRunner.h"
#include "support/TestSupport.h"

using namespace vltest;
namespace fs = std::filesystem;

namespace {

class SafeMode : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "pub");
    fs::create_directories(dir / "extract");
    fs::create_directories(dir / "outside");
    WriteFileBytes(dir / "outside" / "secret.txt", "secret");
    WriteFileBytes(dir / "pub" / "mine.txt", "mine");
    ::symlink((dir / "outside").c_str(), (dir / "pub" / "link").c_str());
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
  std::string Outside(const char* name) const { return (dir / "outside" / name).string(); }

  TempDir dir;
  std::optional<ConfinedRun> safe;
  vl::SessionScope session;  // the package's folder and the variables are this test's own
  std::string oldData;
};

TEST_F(SafeMode, FilesStayInThePublicationsFolders) {
  const std::string data = vl::SafeDataFolder();
  ASSERT_EQ(data.rfind((dir / "data" / "vellion" / "safe").string() + "/quiz_pkg-", 0), 0u) << data;
  // Allowed: beside the package, the extraction folder, the drive letters
  // (a tree inside the data folder).
  ActionRun r = RunActionText(
      "FileWrite \"new.txt\" \"1\" \"a\"\nFileRead \"new.txt\" \"1\" \"[new]\"\nFileRead \"mine.txt\" \"1\" \"[mine]\"\n"
      "FileWrite \"!" + (dir / "extract" / "x.txt").string() + "\" \"1\" \"x\"\n"
      "FileWrite \"!C:\\n.txt\" \"1\" \"n\"\nFileRead \"!c:\\N.TXT\" \"1\" \"[n]\"");
  EXPECT_EQ(r.LastError(), "");
  EXPECT_EQ(r.Var("mine"), "mine");
  EXPECT_EQ(r.Var("new"), "a");
  EXPECT_EQ(r.Var("n"), "n");
  // The publication's folder is read-only: the write landed in the data
  // folder, where the read found it.
  EXPECT_FALSE(fs::exists(dir / "pub" / "new.txt"));
  EXPECT_EQ(ReadFileBytes(fs::path(data) / "publication" / "new.txt"), "a");
  EXPECT_EQ(ReadFileBytes(fs::path(data) / "drives" / "c" / "n.txt"), "n");
  EXPECT_FALSE(fs::exists(dir / "drives"));  // the user's drive tree is not touched

  // Refused: a host path outside, ".." out of the folder, a link inside that
  // leads out, a copy out, a port. Nothing is read, written or removed.
  struct {
    std::string action;
    std::string what;  // what the message names
  } refused[] = {
      {"FileToVar \"!" + Outside("secret.txt") + "\" \"[v]\"", Outside("secret.txt")},
      {"FileRead \"!" + (dir / "pub").string() + "/../outside/secret.txt\" \"1\" \"[v]\"",
       (dir / "pub").string() + "/../outside/secret.txt"},
      {"FileRead \"!" + (dir / "pub").string() + "\\link\\secret.txt\" \"ALL\" \"[v]\"", (dir / "pub" / "link" / "secret.txt").string()},
      {"FileWrite \"!" + Outside("new.txt") + "\" \"1\" \"x\"", Outside("new.txt")},
      {"FileCopy \"mine.txt\" \"" + Outside("copy.txt") + "\"", Outside("copy.txt")},
      {"FileErase \"!" + Outside("secret.txt") + "\"", Outside("secret.txt")},
      {"FileWrite \"COM1\" \"1\" \"x\"", "/dev/ttyS0"},
  };
  for (const auto& c : refused) {
    r = RunActionText("SetVar \"[v]\" \"kept\"\n" + c.action);
    EXPECT_EQ(r.LastError(), "Safe mode refused " + c.action.substr(0, c.action.find(' ')) + ": " + c.what) << c.action;
    EXPECT_EQ(r.Var("v"), "kept") << c.action;
    EXPECT_EQ(r.TraceOf("error").size(), 1u) << c.action << ": reported once, as the refusal";
  }
  // The current folder cannot be moved out either (the player names the
  // store's files through the path layer).
  const fs::path cwd = fs::current_path();
  vl::VarsEnv().hostPath = [](const vl::AnsiString& n) { return vl::HostFilePath(n); };
  vl::SetVariable("[CurrentDir]", (dir / "outside").string());
  EXPECT_EQ(vl::GetVariableValue("LastError", 0), "Safe mode refused " + (dir / "outside").string());
  EXPECT_EQ(fs::current_path(), cwd);
  EXPECT_EQ(ReadFileBytes(dir / "outside" / "secret.txt"), "secret");
  EXPECT_FALSE(fs::exists(dir / "outside" / "new.txt"));
  EXPECT_FALSE(fs::exists(dir / "outside" / "copy.txt"));
}

TEST_F(SafeMode, RegistryIsThePublicationsOwnAndOtherProgramsAreRefused) {
  ActionRun r = RunActionText(
      "RegistryWrite \"HKEY_CURRENT_USER\" \"Software\\Quiz\\Score\" \"9\"\n"
      "RegistryRead \"HKEY_CURRENT_USER\" \"Software\\Quiz\\Score\" \"[score]\"");
  EXPECT_EQ(r.Var("score"), "9");
  EXPECT_EQ(vl::ActionRegistry().FilePath().toStdString(), vl::SafeDataFolder() + "/registry");
  EXPECT_TRUE(fs::exists(vl::SafeDataFolder() + "/registry"));

  for (const char* line : {"Run \"xterm\" \"\" \"\"", "DOSCommand \"DIR\" \"\" \"\"", "SendKeys \"abc\" \"\"",
                           "DownloadFile \"http://127.0.0.1/x\" \"x\" \"\"", "SetMousePos \"1\" \"1\"",
                           "IsAppRunning \"sh\" \"running\"", "CloseApp \"sh\" \"\"", "ClickMouse"}) {
    r = RunActionText(std::string(line) + "\nSetVar \"[after]\" \"went on\"");
    const std::string name = std::string(line).substr(0, std::string(line).find(' '));
    EXPECT_EQ(r.LastError(), "Safe mode refused " + name) << line;
    EXPECT_EQ(r.Var("after"), "went on") << line;
  }
}

TEST_F(SafeMode, LinksAreFollowedBeforeDotDot) {
  // "lnk/.." is the folder above the link's target, as the kernel walks it,
  // not the publication's folder: a check that took ".." away from the
  // text first let these reach outside.
  fs::create_directories(dir / "outside" / "inner");
  ::symlink((dir / "outside" / "inner").c_str(), (dir / "pub" / "lnk").c_str());
  // A link whose target does not exist yet: a write through it would create
  // the target outside.
  ::symlink((dir / "outside" / "planted.txt").c_str(), (dir / "pub" / "dangling").c_str());
  const std::string via = (dir / "pub").string() + "/lnk/../";
  struct {
    std::string action;
    std::string command;
  } refused[] = {
      {"FileRead \"!" + via + "secret.txt\" \"1\" \"[v]\"", "FileRead"},
      {"FileToVar \"!" + via + "secret.txt\" \"[v]\"", "FileToVar"},
      {"FileWrite \"!" + via + "written.txt\" \"1\" \"x\"", "FileWrite"},
      {"FileList \"!" + via + "*\" \"\" \"[v]\"", "FileList"},
      {"FileWrite \"dangling\" \"1\" \"x\"", "FileWrite"},
  };
  for (const auto& c : refused) {
    ActionRun r = RunActionText("SetVar \"[v]\" \"kept\"\n" + c.action);
    EXPECT_EQ(r.LastError().rfind("Safe mode refused " + c.command + ": ", 0), 0u) << c.action << ": " << r.LastError();
    // FileList empties its variable when it cannot list.
    EXPECT_EQ(r.Var("v"), c.command == "FileList" ? "" : "kept") << c.action;
  }
  EXPECT_FALSE(fs::exists(dir / "outside" / "written.txt"));
  EXPECT_FALSE(fs::exists(dir / "outside" / "planted.txt"));
  EXPECT_FALSE(fs::exists(dir / "written.txt"));
  // Inside, "lnk/.." that stays inside is still fine.
  fs::create_directories(dir / "pub" / "sub");
  ::symlink((dir / "pub" / "sub").c_str(), (dir / "pub" / "inlink").c_str());
  ActionRun r = RunActionText("FileRead \"!" + (dir / "pub").string() + "/inlink/../mine.txt\" \"1\" \"[v]\"");
  EXPECT_EQ(r.LastError(), "");
  EXPECT_EQ(r.Var("v"), "mine");
}

TEST_F(SafeMode, TheCurrentFolderOutsideIsNotListed) {
  WriteFileBytes(dir / "outside" / "listed.txt", "x");
  const fs::path cwd = fs::current_path();
  fs::current_path(dir / "outside");
  ActionRun r = RunActionText("SetVar \"[v]\" \"kept\"\nFileList \"*\" \"\" \"[v]\"");
  fs::current_path(cwd);
  EXPECT_EQ(r.LastError(), "Safe mode refused FileList: " + (dir / "outside").string()) << r.LastError();
  EXPECT_EQ(r.Var("v").find("listed"), std::string::npos) << r.Var("v");
  // From the publication's own folder the list works.
  fs::current_path(dir / "pub");
  r = RunActionText("FileList \"*.txt\" \"\" \"[v]\"");
  fs::current_path(cwd);
  EXPECT_EQ(r.LastError(), "");
  EXPECT_EQ(r.Var("v"), "mine.txt");
}

TEST_F(SafeMode, ThePublicationsFolderIsReadOnly) {
  const fs::path standIn = fs::path(vl::SafeDataFolder()) / "publication";
  ActionRun r = RunActionText(
      "FileWrite \"mine.txt\" \"APPEND\" \"more\"\nFileRead \"mine.txt\" \"ALL\" \"[all]\"\n"
      "CreateFolder \"!" + (dir / "pub" / "saves").string() + "\"\n"
      "FolderExists \"saves\" \"[folder]\"\nFileWrite \"new.txt\" \"1\" \"a\"\nFileExists \"new.txt\" \"[file]\"\n"
      "FileCopy \"mine.txt\" \"copy.txt\"\nFileToVar \"copy.txt\" \"[copy]\"\n"
      "FileErase \"mine.txt\"\n"
      "FileRead \"mine.txt\" \"1\" \"[again]\"");
  EXPECT_EQ(r.LastError(), "");
  // The publication's own file was copied before it was appended to.
  EXPECT_EQ(r.Var("all"), "mine\r\nmore");
  EXPECT_EQ(r.Var("folder"), "True");
  EXPECT_EQ(r.Var("file"), "True");
  EXPECT_EQ(r.Var("copy"), "mine\r\nmore");
  // Erasing took the stand-in away: the publication's file shows again.
  EXPECT_EQ(r.Var("again"), "mine");
  EXPECT_EQ(ReadFileBytes(dir / "pub" / "mine.txt"), "mine");
  for (const char* made : {"saves", "new.txt", "copy.txt"}) {
    EXPECT_FALSE(fs::exists(dir / "pub" / made)) << made;
    EXPECT_TRUE(fs::exists(standIn / made)) << made;
  }
}

}  // namespace
