#pragma once
// The player's texts are 8-bit ANSI in the publication's code page
// (Windows-1252 unless the publication or the user says otherwise; one of
// the double-byte code pages 932, 936, 949 and 950 for East Asian systems).
// They travel as std::string holding the raw bytes through variables, files
// and the package, and are converted only where text meets the screen
// (AnsiToQString / QStringToAnsi), a file name or a log.
//
// In a double-byte code page a lead byte and the byte after it are one
// character, and that second byte may be any of 0x40..0xFE: "[", "\", "]",
// "|", "^" and the line joiner 0xB6 among them. Every byte-level search for
// such a byte goes through FindChar / FindText / RFindChar (or steps with
// CharLen), so it never matches the second half of a character.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class QString;

namespace vl {

using AnsiString = std::string;

// The code page used for conversions and case folding. 1252 by default.
int ActiveCodePage();
// Switches the code page (Windows code pages known to iconv: the single-byte
// ones and 932, 936, 949, 950). Returns false and keeps the old one when the
// code page is unknown. Call it before threads start: the tables are shared.
bool SetActiveCodePage(int codePage);
// Whether SetActiveCodePage would accept it.
bool IsKnownCodePage(int codePage);
// True while the active code page is a double-byte one.
bool IsMultiByteCodePage();

namespace detail {
extern const bool* gLeadBytes;  // 256 flags of the active code page
}
// True when `c` begins a two-byte character in the active code page.
inline bool IsLeadByte(unsigned char c) { return detail::gLeadBytes[c]; }
// The length in bytes of the character that begins at s[i]: 2 for a lead
// byte followed by a possible second byte (0x40 or above), else 1. A lead
// byte before a line end, a quote or the end of the text stands alone, so a
// damaged text never swallows its structure.
inline size_t CharLen(std::string_view s, size_t i) {
  return (IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() &&
          static_cast<unsigned char>(s[i + 1]) >= 0x40)
             ? 2
             : 1;
}
// The first position at or after `from` where the byte `c` stands as a whole
// character; npos when there is none. `from` must begin a character.
size_t FindChar(std::string_view s, char c, size_t from = 0);
// The first whole-character occurrence of `what` at or after `from`.
size_t FindText(std::string_view s, std::string_view what, size_t from = 0);
// The last whole-character occurrence of any byte of `set` (as
// find_last_of); npos when there is none.
size_t RFindCharOf(std::string_view s, std::string_view set);
inline size_t RFindChar(std::string_view s, char c) { return RFindCharOf(s, std::string_view(&c, 1)); }
// The position of the first byte of any of `set` standing as a whole
// character, at or after `from` (as find_first_of).
size_t FindCharOf(std::string_view s, std::string_view set, size_t from = 0);
// Every whole-character `from` of the text becomes `to` (a path's
// backslashes, never a double-byte character's second byte).
void ReplaceChar(AnsiString& s, char from, char to);
// Characters in the text (a double-byte character counts once).
size_t CharCount(std::string_view s);
// The byte offset of character number `index` (0-based); s.size() when the
// text has fewer characters.
size_t CharOffset(std::string_view s, size_t index);

// Case folding of one byte in the active code page (upper to lower). In a
// double-byte code page callers must not fold a character's second byte: use
// the whole-text functions below.
unsigned char FoldByte(unsigned char c);
// Upper-casing of one byte in the active code page.
unsigned char UpperByte(unsigned char c);

AnsiString AnsiLower(std::string_view s);
AnsiString AnsiUpper(std::string_view s);

// Whole-string, case-insensitive comparison in the active code page.
bool SameTextAnsi(std::string_view a, std::string_view b);
// Three-way case-insensitive comparison (<0, 0, >0).
int CompareTextAnsi(std::string_view a, std::string_view b);
// Whether `what` matches `s` at byte `i`, ignoring case unless `exact`
// (whole characters: `i` must begin one).
bool MatchTextAt(std::string_view s, size_t i, std::string_view what, bool exact);

QString AnsiToQString(std::string_view s);
AnsiString QStringToAnsi(const QString& s);
// The same in another code page than the active one (a rich text's font of
// another script). An unknown code page reads as the active one.
QString CodePageToQString(std::string_view s, int codePage);
// UTF-8 helpers for files and streams meant for people (traces, dumps).
std::string AnsiToUtf8(std::string_view s);
AnsiString Utf8ToAnsi(std::string_view s);
// Whether every character of the text exists in the active code page.
bool FitsCodePage(const QString& s);

// Case-insensitive hash matching SameTextAnsi, for hashed name lists.
struct AnsiCaseHash {
  size_t operator()(std::string_view s) const noexcept;
};
struct AnsiCaseEqual {
  bool operator()(std::string_view a, std::string_view b) const noexcept { return SameTextAnsi(a, b); }
};

}  // namespace vl
