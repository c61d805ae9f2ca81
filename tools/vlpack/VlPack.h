#pragma once
// vlpack: inspect, extract and build packages.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vlpack {

int CmdList(const std::vector<std::string>& args);
int CmdExtract(const std::vector<std::string>& args);
int CmdBuild(const std::vector<std::string>& args);
// 0 plays fully, 1 with limits, 2 will not start, 3 the file cannot be read.
int CmdCheck(const std::vector<std::string>& args);

// Prints "vlpack: MESSAGE" on stderr and gives the failure status.
int Fail(const std::string& message);
inline constexpr int kUsageError = 2;
// Prints the message and gives the usage-error status.
int Usage(const std::string& message);

// Takes "--codepage N" out of `args` and makes N the code page option of
// the run (0 when absent). Non-zero (the usage status) for a bad N.
int TakeCodePage(std::vector<std::string>& args);
// Chooses the code page of the package at the end of `file` (the option's,
// else the one its publication shows) and makes it the active one.
void UseCodePageOf(const std::string& file);
// When an argument is a disc image, shows the disc in a temporary folder and
// puts the path of its publication's program in its place (the player's
// choice). 0, or the failure status with the message written.
int OpenDiscArgument(std::vector<std::string>& args);
// Removes what OpenDiscArgument made.
void CloseDisc();

// The folder path an entry name is extracted to, relative and safe: the text
// up to the last ":" dropped, "\" and "/" as separators, empty and "." parts
// skipped. Empty when nothing usable is left or a part is "..".
std::string SafeRelativePath(std::string_view name);

}  // namespace vlpack
