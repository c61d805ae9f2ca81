#pragma once
// The program the user started. The player runs behind a small launcher
// (`vellion`), which names its own file in VELLION_PROGRAM: that is the file
// a stand-alone publication's package is appended to and the program the
// publication sees as its own ([CommandLine]). A player started directly is
// its own program.
#include <string>

namespace vl {

inline constexpr const char* kProgramFileVariable = "VELLION_PROGRAM";

// The launcher's file when it started this process, else this process's own
// file; empty when neither can be read.
std::string ProgramFile();

}  // namespace vl
