#pragma once
// The keys text of SendKeys turned into key presses and releases.
//
//   "abc"          the characters, each typed as the key that gives it
//   "~"            Enter
//   "{ENTER}"      a named key (BKSP, DEL, F1 ... F16, N0 ... N9, TAB ...)
//   "{ENTER 3}"    the key three times (at most kMaxKeyRepeat times)
//   "{x}"          the character x, also one that means something else
//   "{{}" "{}}"    an opening and a closing brace
//   "{SHIFTDN}" ... "{SHIFTUP}", "{CTRLDN}"/"{CTRLUP}", "{ALTDN}"/"{ALTUP}"
//                  Shift, Ctrl or Alt held around the keys between
// "+", "^", "%", "(" and ")" in the text are typed as they are; a character
// of code 128 or above is typed as Alt and its four-digit code on the
// numeric keypad (Alt+0233 for "é").
#include <string_view>
#include <vector>

#include "runtime/Ansi.h"

namespace vl {

// Windows virtual-key codes of the modifiers.
inline constexpr int kVkShift = 16, kVkControl = 17, kVkMenu = 18;
// Repeats beyond this are cut: "{ENTER 99999}" presses Enter this often.
inline constexpr int kMaxKeyRepeat = 1000;

struct KeyStroke {
  int vk = 0;              // the virtual-key code; 0 for a character
  unsigned char ch = 0;    // the character typed (vk 0)
  bool down = true;        // press, or release
  bool extended = false;   // keys 33..40, 45 and 46
};

struct SendKeysResult {
  std::vector<KeyStroke> strokes;  // what to send, up to an error
  int error = 0;                   // 0, -13 (a bad key) or -14 (a "{" not closed)
  AnsiString errorText;            // what was bad
};

// The text after its characters were escaped and the modifier names
// replaced, as the parser reads it.
AnsiString PrepareSendKeysText(std::string_view keys);
SendKeysResult ParseSendKeys(std::string_view keys);

}  // namespace vl
