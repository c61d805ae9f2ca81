#pragma once
// Headless runs promise the same pictures on every machine, so they cannot
// draw with whatever fonts and font configuration a machine happens to have:
// one more font package (or a user's fontconfig file) changes which face
// answers "Arial" or "monospace", and every screenshot with it. A headless
// run therefore gives the font system a configuration of the player's own
// before anything reads fonts: exactly the Liberation 2 and DejaVu faces of
// the install list (by file), the Windows names mapped as FontMap.h maps them,
// fixed answers for the generic families, fixed rendering, and nothing of the
// machine's or the user's font folders and configuration. It is handed over
// through the environment (FONTCONFIG_FILE), so the processes the player
// starts (the web engine's renderers) draw with the same set.
//
//   family                         face
//   serif                          DejaVu Serif, then Liberation Serif
//   sans-serif (and any unknown    DejaVu Sans, then Liberation Sans
//     family), cursive, fantasy
//   monospace                      DejaVu Sans Mono, then Liberation Mono
//
// and behind each of them, for the scripts neither set has, WenQuanYi Micro
// Hei (Chinese, Japanese and Korean in one face) and Loma (Thai); Hebrew and
// Arabic are DejaVu's own.
//
// These are the answers of a Debian desktop, so the pictures look like what
// most Linux users see. cursive and fantasy have no face of their own in the
// set; they read as body text, as unknown families do. Each face is followed
// by the other set for the characters it lacks.
#include <string>

namespace vl {

// The fonts the pinned set is made of, by path; each must exist.
struct THeadlessFontSet {
  std::string liberationDir;  // LiberationSans-Regular.ttf and its family
  std::string dejavuDir;     // DejaVuSans.ttf and its family
  // The East Asian and Thai faces: empty when missing (those scripts are
  // then drawn as missing characters, the same on every such machine).
  std::string cjkFile;       // wqy-microhei.ttc
  std::string thaiDir;       // Loma.ttf and its family
};

// Where the set is installed on this machine (Debian's folders); empty
// folders when a face is missing.
THeadlessFontSet FindHeadlessFontSet();

// The configuration file's text for that set. `ownCache`, when given, is a
// writable cache folder of the run's, used after the system's caches.
std::string HeadlessFontConfig(const THeadlessFontSet& set, const std::string& ownCache = {});

// Writes the configuration into a private folder of this process (removed
// when the process exits) and points FONTCONFIG_FILE at it. Call before
// anything uses fonts (before the QApplication). False, with the reason,
// when the set is not installed: text is then drawn with the machine's fonts.
bool PinHeadlessFonts(std::string& why);
// Removes that folder now (a run that ends with _exit skips the exit hooks).
void RemoveHeadlessFontPin();

}  // namespace vl
