#pragma once
// Lists of folders fixed at build time (the install's module folders) are
// written as the shell writes PATH: ":"-separated, empty entries skipped.
#include <string>
#include <string_view>
#include <vector>

namespace vl {

inline std::vector<std::string> SplitFolderList(std::string_view list) {
  std::vector<std::string> out;
  while (!list.empty()) {
    const size_t colon = list.find(':');
    const std::string_view dir = list.substr(0, colon);
    if (!dir.empty()) out.emplace_back(dir);
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  return out;
}

}  // namespace vl
