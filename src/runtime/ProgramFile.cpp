/*
 * Prefers the launcher's path from kProgramFileVariable when it is set and non-empty, otherwise
 * the /proc/self/exe link target; an unreadable link gives an empty string.
 */
#include "runtime/ProgramFile.h"

#include <cstdlib>
#include <filesystem>

namespace vl {

std::string ProgramFile() {
  if (const char* launcher = std::getenv(kProgramFileVariable); launcher && *launcher) return launcher;
  std::error_code ec;
  const auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

}  // namespace vl
