/*
 * Decides the screen-saver mode from the names of the program and the package and from the first
 * one or two arguments. The chosen mode and the mouse-exit switch are kept in process-wide state
 * that the setters write and the getters read.
 */
#include "platform/ScreenSaver.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace vl {
namespace {

TScreenSaverMode& Mode() {
  static TScreenSaverMode mode = TScreenSaverMode::None;
  return mode;
}

// Reads with strtoull in base 0, so "0x1A" and "26" both give 26 and a leading 0 means octal.
// Trailing text, overflow or a leading '-' (which strtoull would wrap) gives 0.
uint64_t WindowNumber(const std::string& text) {
  if (text.empty()) return 0;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || text[0] == '-') return 0;
  return v;
}

}  // namespace

bool IsScreenSaverName(std::string_view path) {
  if (path.size() < 4) return false;
  std::string_view ext = path.substr(path.size() - 4);
  return ext[0] == '.' && std::tolower(static_cast<unsigned char>(ext[1])) == 's' &&
         std::tolower(static_cast<unsigned char>(ext[2])) == 'c' &&
         std::tolower(static_cast<unsigned char>(ext[3])) == 'r';
}

TScreenSaverStart ReadScreenSaverArgs(const std::vector<std::string>& args) {
  TScreenSaverStart s;
  const std::string first = args.empty() ? std::string() : args[0];
  const std::string second = args.size() > 1 ? args[1] : std::string();
  // Checked before the switch, because the second character of "-window-id" is 'w', which the
  // switch would read as Run.
  if (first == "-window-id") return {TScreenSaverMode::Preview, WindowNumber(second)};
  if (first == "-root") return {TScreenSaverMode::Run, 0};
  if (first.size() < 2) return {TScreenSaverMode::Settings, 0};
  switch (std::toupper(static_cast<unsigned char>(first[1]))) {
    case 'A': s.mode = TScreenSaverMode::Password; break;
    case 'C': s.mode = TScreenSaverMode::SettingsParented; break;
    case 'P': s.mode = TScreenSaverMode::Preview; break;
    default: s.mode = TScreenSaverMode::Run; break;
  }
  // Only the separate second argument is read, so "/p 4242" gives window 4242 while "/c:4242"
  // keeps 0.
  if (s.mode == TScreenSaverMode::Preview || s.mode == TScreenSaverMode::Password) s.window = WindowNumber(second);
  return s;
}

TScreenSaverStart ScreenSaverStartOf(std::string_view programPath, std::string_view packagePath,
                                     const std::vector<std::string>& args) {
  if (!IsScreenSaverName(programPath) && !IsScreenSaverName(packagePath)) return {};
  return ReadScreenSaverArgs(args);
}

TScreenSaverMode ScreenSaverMode() { return Mode(); }

namespace {
bool gMouseExit = false;
}  // namespace

bool ScreenSaverMouseExit() { return gMouseExit; }
void SetScreenSaverMouseExit(bool on) { gMouseExit = on; }
void SetScreenSaverMode(TScreenSaverMode mode) { Mode() = mode; }

}  // namespace vl
