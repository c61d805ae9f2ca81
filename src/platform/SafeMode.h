#pragma once
// Safe mode (`vellion --safe`): an untrusted publication plays confined.
//
// - Files are read only inside the publication's folder, the extraction
//   folder and a data folder of the publication's own, and written only in
//   the last two (a write into the publication's folder lands in the data
//   folder, see SafeWritePath)
//   ($XDG_DATA_HOME/vellion/safe/NAME-HASH); its drive letters (C:\...) are a
//   drive tree inside that data folder. The path layer (platform/WinPath.h)
//   answers an empty path for anything else, symbolic links followed, so no
//   command can reach it; ports (COM1, LPT1) are never opened.
// - Registry writes and reads go to a store inside the data folder.
// - Commands that start programs, send keys or mouse input outside the
//   player, reach the network or send mail, and plug-ins, are refused.
//
// A refused command leaves `[LastError]` = "Safe mode refused COMMAND: WHAT"
// (traced as an `error` record like any other).
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Ansi.h"

namespace vl {

// Whether the machine in force is the confined one (runtime/Machine.h,
// services/SafeModeCommands.h): safe mode is that machine.
bool SafeModeOn();

// The confinement for one publication: its package file and folder and its
// extraction folder (ANSI host paths). Makes the data folder, moves the drive
// tree and the registry into it. Called when the publication loads.
void ConfineToPublication(const AnsiString& packagePath, const AnsiString& packageFolder,
                          const AnsiString& extractionFolder);
// The data folder of the publication in `packagePath` (a real path):
// $XDG_DATA_HOME/vellion/safe/NAME-HASH, NAME the package's file name and
// HASH one of its whole path, so two publications never share one.
std::string SafeDataFolderFor(const std::string& packagePath);
// Makes `path` and its missing parents (mode 0700).
void MakeFoldersFor(const std::string& path);
// Only in a test build of the program (tests/app/unchecked): the player's own
// path checks and refusals are off, to show what the sandbox alone holds.
bool SafeOwnChecksOff();
// The publication's data folder (empty outside safe mode).
const std::string& SafeDataFolder();
// The folders a path must lie in (real paths, no trailing "/").
const std::vector<std::string>& SafeRoots();

// True outside safe mode, or when `nativePath` (absolute or relative to the
// current folder) lies inside one of the roots once its links are followed.
bool SafePathAllowed(const std::string& nativePath);
// The publication's folder is read-only in safe mode: a write into it lands
// in the data folder's stand-in ("publication/..." inside it, the file
// copied there first when the publication has it), and a later read of that
// name finds the stand-in. Both answer `nativePath` unchanged for a path
// elsewhere and outside safe mode; neither checks the roots
// (SafePathAllowed does).
std::string SafeReadPath(const std::string& nativePath);
std::string SafeWritePath(const std::string& nativePath);
// Remembers what was refused, for the message of the running command.
void NoteSafeRefusal(std::string_view what);
// The last refusal noted since `ClearSafeRefusal`, empty when none.
const std::string& LastSafeRefusal();
void ClearSafeRefusal();
// Whether a command whose file names safe mode confines is running (its
// refusal is then reported as that command's, SafeConfinedCommands).
bool SafeCommandRunning();
void SetSafeCommandRunning(bool on);
AnsiString SafeRefusalMessage(std::string_view command, std::string_view what);

// The ids of the commands safe mode refuses outright, and of the commands
// whose file names it confines: the rows of actions/Commands.def marked
// SafeRefused and SafeConfined.
const std::vector<int32_t>& SafeRefusedCommands();
const std::vector<int32_t>& SafeConfinedCommands();

}  // namespace vl
