// The string commands: StrLen, SubStr, StrDel, StrIns, StrUpper, StrLower,
// StrReplace, SearchStr and StrParse. Positions and lengths count
// characters from 1: in a double-byte code page a two-byte character counts
// once, so no command cuts one in half or finds a text inside one.
#include <algorithm>
#include <string>

#include "actions/CmdArgs.h"
#include "actions/CommandApi.h"
#include "actions/Vars.h"
#include "runtime/Global.h"

namespace vl {
namespace {

// True only when the call has at least `arg` arguments and that one contains "CaseSensitive", so a
// shorter call keeps the default comparison.
bool CaseSensitiveOption(const CommandContext& c, int arg) {
  return c.ArgCount() >= arg && ContainsText(c.Arg(arg), "CaseSensitive");
}

void DoStrLen(CommandContext& c) { SetVariable(c.Arg(2), std::to_string(CharCount(c.Arg(1)))); }

// Byte offset of the 1-based character position `pos` (>= 1).
size_t At(std::string_view s, int64_t pos) { return CharOffset(s, static_cast<size_t>(pos - 1)); }

// Example: "Hello", start 2, count 3: At gives byte 1, rest is "ello", and CharOffset of 3
// characters gives 3 bytes, so "ell". A start below 1 reads from the first character; a count of 0
// or less gives an empty result.
void DoSubStr(CommandContext& c) {
  const AnsiString& s = c.Arg(1);
  int64_t start = WholeArg(c.Arg(2));
  const int64_t count = WholeArg(c.Arg(3));
  if (start < 1) start = 1;
  AnsiString r;
  if (count > 0 && start <= static_cast<int64_t>(s.size())) {
    const size_t from = At(s, start);
    const std::string_view rest = std::string_view(s).substr(from);
    // The count is capped at rest's byte length, which is never fewer than its characters, so a
    // huge count takes the whole rest.
    r = rest.substr(0, CharOffset(rest, static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(rest.size())))));
  }
  SetVariable(c.Arg(4), r);
}

// The text is stored unchanged unless start lies between 1 and the character count and count is
// positive. Example: "Hello", 2, 3 erases "ell" and leaves "Ho".
void DoStrDel(CommandContext& c) {
  AnsiString s = c.Arg(1);
  const int64_t start = WholeArg(c.Arg(2));
  const int64_t count = WholeArg(c.Arg(3));
  if (start >= 1 && start <= static_cast<int64_t>(CharCount(s)) && count > 0) {
    const size_t from = At(s, start);
    const std::string_view rest = std::string_view(s).substr(from);
    s.erase(from, CharOffset(rest, static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(rest.size())))));
  }
  SetVariable(c.Arg(4), s);
}

// The text to insert is argument 1 and the target argument 2. Example: "XY" into "abc" at 2 gives
// "aXYbc"; a position below 1 inserts in front, a position past the byte length appends.
void DoStrIns(CommandContext& c) {
  AnsiString s = c.Arg(2);
  int64_t pos = WholeArg(c.Arg(3));
  if (pos < 1) pos = 1;
  s.insert(pos > static_cast<int64_t>(s.size()) ? s.size() : At(s, pos), c.Arg(1));
  SetVariable(c.Arg(4), s);
}

void DoStrUpper(CommandContext& c) { SetVariable(c.Arg(2), AnsiUpper(c.Arg(1))); }
void DoStrLower(CommandContext& c) { SetVariable(c.Arg(2), AnsiLower(c.Arg(1))); }

void DoStrReplace(CommandContext& c) {
  const AnsiString& s = c.Arg(1);
  const AnsiString& what = c.Arg(2);
  const AnsiString& with = c.Arg(3);
  const bool exact = c.Literal(2) || CaseSensitiveOption(c, 5);
  // An empty search text matches nowhere: the text comes back unchanged.
  AnsiString r;
  if (what.empty()) {
    r = s;
  } else {
    r.reserve(s.size());
    // Without a match the scan steps a whole character, so a match never starts inside a two-byte
    // character. After a match it resumes past it, so matches never overlap: "aaa" with "aa"
    // replaced by "b" gives "ba".
    for (size_t i = 0; i < s.size();) {
      if (MatchTextAt(s, i, what, exact)) {
        r += with;
        i += what.size();
      } else {
        const size_t n = CharLen(s, i);
        r.append(s, i, n);
        i += n;
      }
    }
  }
  SetVariable(c.Arg(4), r);
}

// Unless argument 4 says CaseSensitive, both texts are upper-cased before searching, except an
// argument that is Literal. The result is the 1-based character position of the first match, or 0:
// "lo" in "Hello" is found at byte 3, CharCount("Hel")+1 gives 4.
void DoSearchStr(CommandContext& c) {
  AnsiString what = c.Arg(1);
  AnsiString s = c.Arg(2);
  if (!CaseSensitiveOption(c, 4)) {
    if (!c.Literal(1)) what = AnsiUpper(what);
    if (!c.Literal(2)) s = AnsiUpper(s);
  }
  size_t p = what.empty() ? AnsiString::npos : FindText(s, what);
  SetVariable(c.Arg(3), std::to_string(p == AnsiString::npos ? 0 : CharCount(std::string_view(s).substr(0, p)) + 1));
}

// Pieces go to stem1, stem2, ... and their count to argument 4. An empty text stores 0 and sets
// nothing. A piece after the last delimiter is stored only when non-empty: "a,b," gives 2, while
// "a,,b" gives 3 with stem2 empty.
void DoStrParse(CommandContext& c) {
  const AnsiString& s = c.Arg(1);
  const AnsiString& delim = c.Arg(2);
  const AnsiString& stem = c.Arg(3);
  int64_t n = 0;
  if (!s.empty()) {
    if (delim.empty() || FindText(s, delim) == AnsiString::npos) {
      SetVariable(stem + "1", s);
      n = 1;
    } else {
      size_t pos = 0;
      for (size_t f; (f = FindText(s, delim, pos)) != AnsiString::npos; pos = f + delim.size())
        SetVariable(stem + std::to_string(++n), s.substr(pos, f - pos));
      if (pos < s.size()) SetVariable(stem + std::to_string(++n), s.substr(pos));
    }
  }
  SetVariable(c.Arg(4), std::to_string(n));
}

const CommandBinder kBind{{cmd::StrLen, DoStrLen},         {cmd::SubStr, DoSubStr},
                          {cmd::StrDel, DoStrDel},         {cmd::StrIns, DoStrIns},
                          {cmd::StrUpper, DoStrUpper},     {cmd::StrLower, DoStrLower},
                          {cmd::StrReplace, DoStrReplace}, {cmd::SearchStr, DoSearchStr},
                          {cmd::StrParse, DoStrParse}};

}  // namespace
}  // namespace vl
