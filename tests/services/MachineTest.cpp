// The machine: the null one reaches nothing on the disk, the confined one
// refuses what safe mode refuses while the command table keeps its
// handlers, and a scope puts the previous machine back.
#include <gtest/gtest.h>

#include <optional>

#include <unistd.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "actions/CommandApi.h"
#include "actions/CommandTable.h"
#include "platform/RegistryStore.h"
#include "platform/SafeMode.h"
#include "runtime/Host.h"
#include "runtime/Machine.h"
#include "runtime/NativePath.h"
#include "runtime/Package.h"
#include "runtime/Session.h"
#include "services/MachineHosts.h"
#include "services/NetHost.h"
#include "services/Printing.h"
#include "services/RegistryCommands.h"
#include "services/ConfinedRun.h"
#include "services/SafeModeCommands.h"
#include "support/ActionRunner.h"
#include "support/TestSupport.h"

using namespace vltest;
namespace fs = std::filesystem;

namespace {

// Runs in `dir` with the user's folders inside it, and puts back what it
// changed.
class InFolder {
 public:
  // Saves the current folder and both XDG variables, with set telling unset from empty, then
  // points the variables at config and data inside dir and moves into dir; the destructor puts
  // back each of them.
  explicit InFolder(const fs::path& dir) : old_(fs::current_path()) {
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
      const char* was = std::getenv(v);
      saved_.push_back({v, was ? was : "", was != nullptr});
    }
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    fs::current_path(dir);
  }
  ~InFolder() {
    fs::current_path(old_);
    for (const auto& s : saved_) {
      if (s.set) ::setenv(s.name, s.value.c_str(), 1);
      else ::unsetenv(s.name);
    }
  }

 private:
  struct Saved {
    const char* name;
    std::string value;
    bool set;
  };
  fs::path old_;
  std::vector<Saved> saved_;
};

// Every entry under dir, at any depth, relative to dir; an empty folder gives an empty vector.
std::vector<std::string> Tree(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) out.push_back(e.path().lexically_relative(dir).string());
  return out;
}

}  // namespace

// Under the null machine the registry value is kept only in memory, with no file path, printing
// fails with a message, and dir stays empty.
TEST(Machine, TheNullMachineWritesNothingAndKeepsTheRegistryInMemory) {
  TempDir dir;
  InFolder in(dir.path());
  vl::Machine null;
  vl::MachineScope scope(null);
  ASSERT_EQ(&vl::TheMachine(), &null);

  const ActionRun r = RunActionText(
      "RegistryWrite \"HKEY_CURRENT_USER\" \"Software\\Quiz\\Score\" \"9\"\n"
      "RegistryRead \"HKEY_CURRENT_USER\" \"Software\\Quiz\\Score\" \"[score]\"");
  EXPECT_EQ(r.Var("score"), "9") << "the value lives in memory for the run";
  EXPECT_EQ(r.LastError(), "");
  EXPECT_TRUE(vl::ActionRegistry().FilePath().isEmpty());

  QImage picture(20, 20, QImage::Format_RGB32);
  picture.fill(Qt::red);
  QString error;
  EXPECT_FALSE(vl::PrintImage(picture, "job", &error));
  EXPECT_EQ(error.toStdString(), "There is no printer to print on.");

  EXPECT_EQ(Tree(dir.path()), std::vector<std::string>{}) << "no registry file, no PDF in the current folder";
}

// Installing the hosts inside the null machine's scope makes the machine a desktop one: the action
// registry is the user's store, under XDG_CONFIG_HOME in dir, and printing writes job.pdf into the
// current folder.
TEST(Machine, TheDesktopMachineUsesTheUsersStoreAndTheCurrentFolder) {
  TempDir dir;
  InFolder in(dir.path());
  vl::Machine null;
  vl::MachineScope scope(null);
  vl::MachineHostsScope desktop;
  EXPECT_EQ(vl::TheMachine().kind(), vl::Machine::Kind::Desktop);
  EXPECT_EQ(&vl::ActionRegistry(), &vl::UserRegistry());

  QImage picture(20, 20, QImage::Format_RGB32);
  picture.fill(Qt::red);
  EXPECT_TRUE(vl::PrintImage(picture, "job"));
  EXPECT_TRUE(fs::exists(dir / "job.pdf"));
}

// Parts set while a machine is innermost belong to it: the registry set under fresh is seen
// through the desktop wrapper, the dialog service set while the wrapper is in force lands on fresh
// and outlives the wrapper, and each part leaves with its own scope.
TEST(Machine, AScopePutsThePreviousMachineBackAndPartsStayWithTheInnermost) {
  vl::Machine& before = vl::TheMachine();
  vl::Machine fresh;
  vl::AutoAnswerDialogs dialogs;
  vl::RegistryStore store{QString()};
  {
    vl::MachineScope scope(fresh);
    EXPECT_EQ(&vl::TheMachine(), &fresh);
    vl::SetActionRegistry(&store);
    {
      // A wrapper sees what was installed beneath it, and what is installed
      // while it is in force lands beneath it too.
      vl::DesktopMachine desktop;
      vl::MachineScope inner(desktop);
      EXPECT_EQ(&vl::ActionRegistry(), &store);
      EXPECT_EQ(&vl::Net(), &vl::MachineNet());
      vl::SetDialogService(&dialogs);
    }
    EXPECT_EQ(&vl::TheMachine(), &fresh);
    EXPECT_EQ(&vl::Dialogs(), &dialogs);
    EXPECT_NE(&vl::Net(), &vl::MachineNet()) << "the desktop's own parts left with it";
  }
  EXPECT_EQ(&vl::TheMachine(), &before);
  EXPECT_NE(&vl::Dialogs(), &dialogs) << "the fresh machine's parts left with it";
  EXPECT_NE(&vl::ActionRegistry(), &store);
}

// For every refused and confined command id, both the bound handler and the builtin table's
// handler are captured before and after confinement and must match, so refusing changes no table
// entry. A refused Run lets the action go on; FileRead of a path outside pub is refused, checked
// by the message's start.
TEST(Machine, TheConfinedMachineRefusesWithTheCommandTableUntouched) {
  TempDir dir;
  InFolder in(dir.path());
  vl::SessionScope session;  // the package's folder is this test's own
  fs::create_directories(dir / "pub");
  fs::create_directories(dir / "extract");
  WriteFileBytes(dir / "secret.txt", "secret");
  vl::CommandTable().BuildBuiltinTable();
  std::vector<int32_t> ids = vl::SafeRefusedCommands();
  ids.insert(ids.end(), vl::SafeConfinedCommands().begin(), vl::SafeConfinedCommands().end());
  ASSERT_GT(ids.size(), 40u);
  const auto handlers = [&ids] {
    std::vector<vl::CommandHandler> h;
    for (int32_t id : ids) {
      h.push_back(vl::BoundHandler(id));
      h.push_back(vl::CommandTable().FindBuiltin(id) ? vl::CommandTable().FindBuiltin(id)->handler : nullptr);
    }
    return h;
  };
  const std::vector<vl::CommandHandler> before = handlers();

  const std::string pub = vl::FromNativePath((dir / "pub").string());
  vl::ThePackage().SetHostFolder(pub);
  // Held in an optional so reset ends the confinement partway through the test.
  std::optional<ConfinedRun> safe;
  safe.emplace(pub + "/quiz.pkg", pub, vl::FromNativePath((dir / "extract").string()));
  EXPECT_TRUE(vl::SafeModeOn());
  EXPECT_EQ(handlers(), before);

  ActionRun r = RunActionText("Run \"/bin/true\" \"\" \"\"\nSetVar \"[after]\" \"went on\"");
  EXPECT_EQ(r.LastError(), "Safe mode refused Run");
  EXPECT_EQ(r.Var("after"), "went on");
  r = RunActionText("FileRead \"!" + (dir / "secret.txt").string() + "\" \"1\" \"[x]\"");
  EXPECT_EQ(r.LastError().rfind("Safe mode refused FileRead: ", 0), 0u) << r.LastError();
  EXPECT_EQ(r.Var("x"), "");
  safe.reset();

  // With confinement ended the same read succeeds.
  EXPECT_FALSE(vl::SafeModeOn());
  r = RunActionText("FileRead \"!" + (dir / "secret.txt").string() + "\" \"1\" \"[x]\"");
  EXPECT_EQ(r.Var("x"), "secret");
}
