#pragma once
// The desktop's list of recently used files (freedesktop's recently-used.xbel
// in $XDG_DATA_HOME), which file managers and file dialogs show too. The
// player adds the publications it plays, as "Vellion Player", and lists
// those it played; every other program's entries are kept as they were.
#include <string>
#include <vector>

namespace vl {

struct TRecentEntry {
  std::string path;     // UTF-8, absolute
  std::string visited;  // ISO 8601 time of the last play
  int count = 0;        // how often the player played it
};

// $XDG_DATA_HOME/recently-used.xbel (~/.local/share/recently-used.xbel).
std::string RecentFilesPath();
// The publications the player played, the last played first; files that
// are gone are left out. At most `limit`.
std::vector<TRecentEntry> RecentPublications(size_t limit = 20);
// Notes a play of `path` (visited now, its count up by one), written as a
// new file renamed over the old: a reader sees the old list or the new one,
// never half of one. False when it could not be written (the list is left
// as it was).
bool AddRecentPublication(const std::string& path);

}  // namespace vl
