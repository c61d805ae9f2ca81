/*
 * Turns an action's text into lines and a line into its parts: SplitActionLines copies each line
 * as ForEachActionLine cuts it (not in stored form), CommandWordOf and SplitArguments take a line
 * apart, ClassifyLine sorts it by its command word, and FindLabel looks for a label among lines
 * already split.
 */
#include "actions/ActionText.h"

#include "runtime/Global.h"

namespace vl {

const char* const kBlockWordNames[6] = {"ELSE", "ENDIF", "ENDWHILE", "ENDLOOP", "DEBUGOFF", "DEBUGON"};

std::vector<AnsiString> SplitActionLines(std::string_view text) {
  std::vector<AnsiString> lines;
  ForEachActionLine(text, false, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

std::string_view LineWithoutLead(std::string_view line) { return TrimLeftView(line); }

std::string_view CommandWordOf(std::string_view line) {
  std::string_view t = TrimView(line);
  size_t blank = t.find(' ');
  size_t quote = t.find('"');
  // The word is cut only when both occur: `Play "a b"` gives "Play", while `Say"x"`, having no
  // blank, comes back whole as `Say"x"`.
  if (blank == std::string_view::npos || quote == std::string_view::npos) return t;
  return t.substr(0, blank < quote ? blank : quote);
}

int SplitArguments(std::string_view line, AnsiString* args, int& count) {
  count = 0;
  for (int i = 1; i <= kMaxArgs; ++i) args[i].clear();
  bool inQuote = false;
  const char* p = line.data();
  const char* end = p + line.size();
  // Text outside quotes is skipped, and an argument counts only when its closing quote is met;
  // once ten are counted the loop ends with no quote open, so further quoted text is dropped and
  // the result is 0.
  while (p < end && count < kMaxArgs) {
    if (*p == '"') {
      if (inQuote) ++count;
      inQuote = !inQuote;
      ++p;
    } else if (inQuote) {
      // Copy the run up to the next quote at once.
      const char* q = p;
      while (q < end && *q != '"') ++q;
      // An open argument fills the slot after the last counted one: `"a" x "b` leaves count 1,
      // args[1] "a", args[2] "b" and a result of -1.
      args[count + 1].append(p, q - p);
      p = q;
    } else {
      ++p;
    }
  }
  return inQuote ? -1 : 0;
}

LineClass ClassifyLine(std::string_view line) {
  LineClass r;
  std::string_view word = CommandWordOf(line);
  if (word.empty()) return r;
  if (word[0] == '.') {
    r.kind = LineKind::Comment;
    return r;
  }
  if (word[0] == ':') {
    r.kind = LineKind::Label;
    return r;
  }
  // Index i of kBlockWordNames maps to kWords[i]; the enum lists DebugOn before DebugOff, so the
  // index cannot simply be cast.
  static const BlockWord kWords[6] = {BlockWord::Else,    BlockWord::EndIf,    BlockWord::EndWhile,
                                      BlockWord::EndLoop, BlockWord::DebugOff, BlockWord::DebugOn};
  // No block word name has more than eight characters, so a longer word skips the comparisons.
  if (word.size() <= 8)
    for (int i = 0; i < 6; ++i)
      if (SameTextInvariant(word, kBlockWordNames[i])) {
        r.kind = LineKind::BlockWord;
        r.block = kWords[i];
        return r;
      }
  r.kind = LineKind::Command;
  return r;
}

int FindLabel(const std::vector<AnsiString>& lines, std::string_view label) {
  std::string_view t = label;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  // Only blanks are trimmed, and ":" is added when missing: " start " becomes ":start" and matches
  // a line "  :START".
  AnsiString want(t);
  if (want.empty() || want[0] != ':') want.insert(want.begin(), ':');
  // The first matching line wins; a match at index 2 returns 3.
  for (size_t i = 0; i < lines.size(); ++i)
    if (SameTextInvariant(TrimView(lines[i]), want)) return static_cast<int>(i) + 1;
  return 0;
}

}  // namespace vl
