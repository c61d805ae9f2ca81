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
  using namespace cmd;
  const struct {
    CommandFlag flag;
    const char* was;
    std::set<int32_t> ids;
  } lists[] = {
      {CmdOwnArgs, "CommandTable PreparesOwnArgs", {Math, SetVar, Call, DefineVar, WhileEx, IfEx}},
      {CmdPageChange,
       "Interpreter PageChanging",
       {GotoPage, GotoPageNum, GotoFirstPage, GotoLastPage, GotoPrevPage, GotoNextPage, ReturnToPage, StartSlideShow,
        StopSlideShow, PauseSlideShow}},
      {CmdNoBrowser,
       "Interpreter BrowserRestricted",
       {DOSCommand, ExecuteAddOn, FileCopy, FileDelLine, FileErase, FileInsLine, FileRead, FileWrite, SendKeys,
        SaveVariables, CreateFolder, RegistryRead, RegistryWrite, SendMail, ExtractFile, ClickMouse, Run, RemoveFolder,
        Suspend, RunVellion, RunInRectangle}},
      {CmdSafeRefused,
       "SafeMode SafeRefusedCommands",
       {Run, RunVellion, DOSCommand, ExecuteAddOn, CloseApp, IsAppRunning, RunInRectangle, InternetLink, HelpTopic,
        SendKeys, SendMenuCommand, DropFile, SetWindowPos, GetWindowPos, BringAppToFront, SendAppToBack, DisableApp,
        EnableApp, SetMousePos, ClickMouse, SendMail, CheckInternetConnection, ConnectToInternet,
        DisconnectFromInternet, DownloadFile, InternetFileExists, InternetFileSize, InternetPost, InternetGet,
        BrowserGoTo, BrowserHome, BrowserSearch}},
      {CmdSafeConfined,
       "SafeMode SafeConfinedCommands",
       {FileCopy,      FileDelLine,     FileErase,     FileExists,     FileInsLine,   FileRead,      FileLen,
        FileWrite,     FileList,        FileSize,      FileToVar,      FolderExists,  CreateFolder,  RemoveFolder,
        ExtractFile,   SaveVariables,   LoadVariables, PlaySoundFile,  PlayVideoFile, PlayCartoonFile, MCICommand,
        ImageWindow,   TextWindow,      PopUpImage,    LoadIcon,       PrintTextFile, PrintImageFile, PrintDataFile,
        PrintImageFileWH}},
      {CmdNeedsX11,
       "PublicationCheck NeedsX11",
       {SendKeys, ClickMouse, SetMousePos, GetMousePos, SetWindowPos, GetWindowPos, BringAppToFront, SendAppToBack,
        DisableApp, EnableApp, SendMenuCommand, DropFile, RunInRectangle}},
      {CmdNeedsWeb,
       "PublicationCheck IsBrowserCommand",
       {BrowserGoTo, BrowserBack, BrowserForward, BrowserHome, BrowserSearch, BrowserPrint, BrowserStop, BrowserExport,
        BrowserFind, BrowserLoadFromStr, BrowserExecScript, BrowserGetElement, BrowserSetElement}},
      {CmdNeedsFlash,
       "PublicationCheck IsFlashCommand",
       {FlashPlay, FlashPause, FlashStop, FlashRewind, FlashGotoFrame, FlashForward, FlashBack, FlashGetVar,
        FlashSetVar}},
      {CmdNeedsSound, "PublicationCheck IsSoundCommand", {PlaySoundFile, MCICommand, PlayTone, SoundBuzzer, SystemSound}},
  };
  for (const auto& l : lists) EXPECT_EQ(RowsWith(l.flag), l.ids) << l.was;
  // Safe mode reads the same rows.
  const auto& refused = SafeRefusedCommands();
  const auto& confined = SafeConfinedCommands();
  EXPECT_EQ(std::set<int32_t>(refused.begin(), refused.end()), RowsWith(CmdSafeRefused));
  EXPECT_EQ(std::set<int32_t>(confined.begin(), confined.end()), RowsWith(CmdSafeConfined));
}
