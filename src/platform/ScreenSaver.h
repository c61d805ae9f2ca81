#pragma once
// Screen-saver operation. A publication runs as a screen saver when its
// package file, or the program that carries it, is named "*.scr" (any
// case); the first argument after it then says how, by its second
// character (upper-cased, so "/s", "-S" and "/S" are alike):
//
//   none, or shorter than 2 characters   Settings: the page "Config"
//   "C"                                  Settings (from a control panel)
//   "P" and a window id                  Preview: the package's preview
//                                        picture drawn into that window
//   "A"                                  Password: ends at once, status 0
//   anything else (the usual "S")        Run: full screen, on top
//
// For XScreenSaver, "-window-id ID" is the preview's form and "-root" runs
// it. The mode is decided once, before the application starts, and fixed
// for the run.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

enum class TScreenSaverMode : uint8_t {
  None = 0,
  Settings = 1,
  SettingsParented = 2,
  Run = 3,
  Preview = 4,
  Password = 5,
};

struct TScreenSaverStart {
  TScreenSaverMode mode = TScreenSaverMode::None;
  // The window given with the preview and password forms; 0 when the
  // argument is missing or not a number (decimal, or hexadecimal with 0x).
  uint64_t window = 0;
};

// "*.scr", without regard to case.
bool IsScreenSaverName(std::string_view path);
// The mode of a run whose package or program is a screen saver, from the
// publication's arguments.
TScreenSaverStart ReadScreenSaverArgs(const std::vector<std::string>& args);
// The mode of this run: None unless `programPath` or `packagePath` is a
// screen saver's name.
TScreenSaverStart ScreenSaverStartOf(std::string_view programPath, std::string_view packagePath,
                                     const std::vector<std::string>& args);

// The mode of the running process (set by the program entry).
TScreenSaverMode ScreenSaverMode();
void SetScreenSaverMode(TScreenSaverMode mode);
inline bool InScreenSaverMode() { return ScreenSaverMode() != TScreenSaverMode::None; }
// A running screen saver whose publication has MOUSEEXIT= on: any key,
// click or mouse movement ends it, and closes an open popup on the way.
bool ScreenSaverMouseExit();
void SetScreenSaverMouseExit(bool on);

// Preview: draws the package's preview picture (black without one)
// stretched over the window `window` of the X display, in a child window of
// its own, until that window goes away or the process is told to end.
// Returns the exit status: 0, or 2 with `error` when there is no X display
// or no such window.
int RunScreenSaverPreview(const std::string& packagePath, uint64_t window, std::string& error);

}  // namespace vl
