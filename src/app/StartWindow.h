#pragma once
// The start window: what `vellion` shows when it is started without a file
// (from the desktop's menu, a double click on the program) and a display
// exists. It opens a file (the file dialog, or a file dropped on it), lists
// the publications played lately (the desktop's recently-used list) with
// their titles, a picture of their first page and what `vlpack check` said,
// and keeps the choices made for each publication (safe mode, zoom, keyboard
// access, the code page of its texts). Choosing a publication plays it in a new run of the player.
#include <string>
#include <vector>

namespace vl {

struct TStartChoice {
  std::string path;  // the file to play, UTF-8
  bool safe = false;
  std::string zoom;  // "", a factor ("1.5") or "fit"
  bool keyboard = false;
  int codePage = 0;  // the Windows code page of the publication's texts; 0: the player chooses
};

// Shows the window until the user chooses a publication (true, `choice`
// filled and noted in the recently-used list) or closes it (false).
bool RunStartWindow(int argc, char** argv, TStartChoice& choice);

// The command line that plays a choice: options, "--", the file.
std::vector<std::string> StartChoiceArguments(const TStartChoice& choice);

// Whether a file looks like it came from the Downloads folder or the web
// (its folder is the user's Downloads folder or lies in it, or it carries the
// origin a browser writes, user.xdg.origin.url): safe mode is suggested.
bool CameFromTheWeb(const std::string& path);

// Why a file cannot be played, empty when it can: not readable, not a
// publication, a Windows program of another kind, a damaged disc image.
std::string WhyNotPlayable(const std::string& path);

}  // namespace vl
