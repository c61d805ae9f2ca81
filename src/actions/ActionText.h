#pragma once
// Action text: the lines of an action, how each line is classified and how a
// command line is split into its command word and quoted arguments.
#include <cstdint>
#include <string_view>
#include <vector>

#include "actions/CommandApi.h"
#include "runtime/Ansi.h"
#include "runtime/Global.h"

namespace vl {

// Splits at CR LF, a lone CR and a lone LF. A final line end does not start
// another line; an empty text has no lines.
std::vector<AnsiString> SplitActionLines(std::string_view text);

// Calls `onLine(std::string_view)` with each line of `text` as
// SplitActionLines splits it, without copying. With `stored` the text is an
// action as the publication file holds it, where "\xB6" also ends a line (as
// it does once ExpandLineBreaks has made it CR LF).
template <class F>
void ForEachActionLine(std::string_view text, bool stored, F&& onLine) {
  size_t start = 0;
  bool inQuote = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (IsLeadByte(static_cast<unsigned char>(c))) {
      // A double-byte character's second byte may be 0xB6; a stored joiner
      // that could begin a character is one between statements.
      const size_t n = stored ? StoredActionCharLen(text, i, inQuote) : CharLen(text, i);
      if (n != 0) {
        i += n - 1;
        continue;
      }
    } else if (c == '"') {
      inQuote = !inQuote;
    }
    if (c != '\r' && c != '\n' && !(stored && c == '\xB6')) continue;
    inQuote = false;
    onLine(text.substr(start, i - start));
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) onLine(text.substr(start));
}

// The line without leading blanks and control characters.
std::string_view LineWithoutLead(std::string_view line);

// The command word as written: the trimmed line up to whichever of blank and
// double quote comes first when it holds both, else the whole trimmed line.
std::string_view CommandWordOf(std::string_view line);

// Splits the quoted arguments of a line: `count` (0..10) and args[1..10]
// (those past the count empty). Returns 0, or -1 when a quote was left open
// (the open argument keeps what was collected). `args` must hold 11 texts.
int SplitArguments(std::string_view line, AnsiString* args, int& count);

enum class LineKind : uint8_t { Blank, Comment, Label, BlockWord, Command };

enum class BlockWord : uint8_t { None, Else, EndIf, EndWhile, EndLoop, DebugOn, DebugOff };

// Names of the block words as the keyword list gives them.
extern const char* const kBlockWordNames[6];

struct LineClass {
  LineKind kind = LineKind::Blank;
  BlockWord block = BlockWord::None;
};
LineClass ClassifyLine(std::string_view line);

// The line number (1-based) of `label` in `lines`, or 0 when it is not there.
// The label is trimmed of blanks and gets a ":" in front when it has none; a
// line matches when, trimmed, it equals the label ignoring letter case.
int FindLabel(const std::vector<AnsiString>& lines, std::string_view label);

}  // namespace vl
