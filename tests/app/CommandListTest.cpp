// The command list (actions/Commands.def) against the whole player: every
// row has a handler, bound from a file of the row's family, and every
// binding has a row. The flags of the rows are pinned against the lists
// the interpreter, safe mode and the publication check kept before they
// read the rows, so that moving them into the rows lost nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "actions/CommandTable.h"
#include "platform/SafeMode.h"

using namespace vl;

TEST(CommandList, EveryRowHasAHandlerInItsFamilyAndEveryBindingARow) {
  for (const std::string& problem : CommandBindingProblems()) ADD_FAILURE() << problem;
  std::set<int32_t> ids;
  for (const CommandRow& row : CommandRows()) {
    ids.insert(row.id);
    EXPECT_EQ(CommandRowOf(row.id), &row) << row.name;
    EXPECT_NE(BoundHandler(row.id), nullptr) << row.name << " has no handler";
    const std::string file = HandlerFile(row.id);
    const std::string folder = std::string(FamilyFolder(row.family)) + "/";
    EXPECT_EQ(file.rfind(folder, 0), 0u) << row.name << " is bound from \"" << file << "\", not from " << folder;
    // The table the interpreter runs is made of the rows.
    const ActionRecord* rec = CommandTable().FindBuiltin(row.id);
    ASSERT_NE(rec, nullptr) << row.name;
    EXPECT_EQ(rec->name, row.name);
    EXPECT_EQ(rec->flags, row.flags) << row.name;
    EXPECT_EQ(rec->preparesOwnArgs, row.Has(CmdOwnArgs)) << row.name;
  }
  EXPECT_EQ(ids.size(), 201u);
  EXPECT_EQ(CommandRowOf(32), nullptr);
  EXPECT_EQ(CommandRowOf(0), nullptr);
  EXPECT_EQ(CommandRowOf(203), nullptr);
  // The two whose owner was once written wrong: their handlers are the pages'.
  EXPECT_STREQ(BuiltinOwner(cmd::Exit), "pages");
  EXPECT_STREQ(BuiltinOwner(cmd::PrintPage), "pages");
  EXPECT_EQ(std::string(HandlerFile(cmd::Exit)), "pages/cmd_exit.cpp");
}

namespace {

std::set<int32_t> RowsWith(CommandFlag flag) {
  const std::vector<int32_t> ids = CommandsWith(flag);
  return {ids.begin(), ids.end()};
}

}  // namespace

// Each flag's commands as the separate lists held them.
TEST(CommandList, FlagsAreWhatTheOldListsHeld) {
  // In a test, Run is the test's own: the ids are written with their namespace.
  namespace c = cmd;
  const struct {
    CommandFlag flag;
    const char* was;
    std::set<int32_t> ids;
  } lists[] = {
      {CmdOwnArgs, "CommandTable PreparesOwnArgs", {c::Math, c::SetVar, c::Call, c::DefineVar, c::WhileEx, c::IfEx}},
      {CmdPageChange,
       "Interpreter PageChanging",
       {c::GotoPage, c::GotoPageNum, c::GotoFirstPage, c::GotoLastPage, c::GotoPrevPage, c::GotoNextPage,
        c::ReturnToPage, c::StartSlideShow, c::StopSlideShow, c::PauseSlideShow}},
      {CmdNoBrowser,
       "Interpreter BrowserRestricted",
       {c::DOSCommand, c::ExecuteAddOn, c::FileCopy, c::FileDelLine, c::FileErase, c::FileInsLine, c::FileRead,
        c::FileWrite, c::SendKeys, c::SaveVariables, c::CreateFolder, c::RegistryRead, c::RegistryWrite, c::SendMail,
        c::ExtractFile, c::ClickMouse, c::Run, c::RemoveFolder, c::Suspend, c::RunVellion, c::RunInRectangle}},
      {CmdSafeRefused,
       "SafeMode SafeRefusedCommands",
       {c::Run, c::RunVellion, c::DOSCommand, c::ExecuteAddOn, c::CloseApp, c::IsAppRunning, c::RunInRectangle,
        c::InternetLink, c::HelpTopic, c::SendKeys, c::SendMenuCommand, c::DropFile, c::SetWindowPos, c::GetWindowPos,
        c::BringAppToFront, c::SendAppToBack, c::DisableApp, c::EnableApp, c::SetMousePos, c::ClickMouse, c::SendMail,
        c::CheckInternetConnection, c::ConnectToInternet, c::DisconnectFromInternet, c::DownloadFile,
        c::InternetFileExists, c::InternetFileSize, c::InternetPost, c::InternetGet, c::BrowserGoTo, c::BrowserHome,
        c::BrowserSearch}},
      {CmdSafeConfined,
       "SafeMode SafeConfinedCommands",
       {c::FileCopy, c::FileDelLine, c::FileErase, c::FileExists, c::FileInsLine, c::FileRead, c::FileLen, c::FileWrite,
        c::FileList, c::FileSize, c::FileToVar, c::FolderExists, c::CreateFolder, c::RemoveFolder, c::ExtractFile,
        c::SaveVariables, c::LoadVariables, c::PlaySoundFile, c::PlayVideoFile, c::PlayCartoonFile, c::MCICommand,
        c::ImageWindow, c::TextWindow, c::PopUpImage, c::LoadIcon, c::PrintTextFile, c::PrintImageFile,
        c::PrintDataFile, c::PrintImageFileWH}},
      {CmdNeedsX11,
       "PublicationCheck NeedsX11",
       {c::SendKeys, c::ClickMouse, c::SetMousePos, c::GetMousePos, c::SetWindowPos, c::GetWindowPos,
        c::BringAppToFront, c::SendAppToBack, c::DisableApp, c::EnableApp, c::SendMenuCommand, c::DropFile,
        c::RunInRectangle}},
      {CmdNeedsWeb,
       "PublicationCheck IsBrowserCommand",
       {c::BrowserGoTo, c::BrowserBack, c::BrowserForward, c::BrowserHome, c::BrowserSearch, c::BrowserPrint,
        c::BrowserStop, c::BrowserExport, c::BrowserFind, c::BrowserLoadFromStr, c::BrowserExecScript,
        c::BrowserGetElement, c::BrowserSetElement}},
      {CmdNeedsFlash,
       "PublicationCheck IsFlashCommand",
       {c::FlashPlay, c::FlashPause, c::FlashStop, c::FlashRewind, c::FlashGotoFrame, c::FlashForward, c::FlashBack,
        c::FlashGetVar, c::FlashSetVar}},
      {CmdNeedsSound,
       "PublicationCheck IsSoundCommand",
       {c::PlaySoundFile, c::MCICommand, c::PlayTone, c::SoundBuzzer, c::SystemSound}},
  };
  for (const auto& l : lists) EXPECT_EQ(RowsWith(l.flag), l.ids) << l.was;
  // Safe mode reads the same rows.
  const auto& refused = SafeRefusedCommands();
  const auto& confined = SafeConfinedCommands();
  EXPECT_EQ(std::set<int32_t>(refused.begin(), refused.end()), RowsWith(CmdSafeRefused));
  EXPECT_EQ(std::set<int32_t>(confined.begin(), confined.end()), RowsWith(CmdSafeConfined));
}
