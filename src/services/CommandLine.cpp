/*
 * Turns command lines written for Windows programs into argument lists, and turns the command
 * interpreter's own words into /bin/sh commands. ReadWord holds the quoting rules and is shared by
 * SplitCommandLine and DosTokens. DosTokens also separates redirections from words.
 * DosCommandToShell sorts the tokens into switch letters, host paths and redirections, then builds
 * the command for the word. Every piece of text from the publication is single-quoted by
 * ShellQuote or PatternQuote.
 */
#include "services/CommandLine.h"

#include <algorithm>
#include <set>

namespace vl {
namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

// One word from `pos` by the runtime's rules; stops at a blank outside
// quotes, and, when `stopAtRedirect`, at an unquoted ">" or "<".
AnsiString ReadWord(std::string_view s, size_t& pos, bool stopAtRedirect) {
  // Reads from `pos` and leaves `pos` on the blank or redirect sign that ended the word, or at the
  // end of the text.
  AnsiString w;
  bool quoted = false;
  while (pos < s.size()) {
    const char c = s[pos];
    if (!quoted && Blank(c)) break;
    if (!quoted && stopAtRedirect && (c == '>' || c == '<')) break;
    // Takes the whole run of backslashes at once. With a quote after them: `\\"` (n=2) gives one
    // backslash and the quote then groups; `\"` (n=1) gives a literal quote.
    if (c == '\\') {
      size_t n = 0;
      while (pos < s.size() && s[pos] == '\\') ++n, ++pos;
      if (pos < s.size() && s[pos] == '"') {
        w.append(n / 2, '\\');
        if (n % 2) {
          w.push_back('"');
          ++pos;
        }
      } else {
        w.append(n, '\\');
      }
      continue;
    }
    if (c == '"') {
      // Inside quotes, `""` is one literal quote and the quoted part goes on.
      if (quoted && pos + 1 < s.size() && s[pos + 1] == '"') {
        w.push_back('"');
        pos += 2;
        continue;
      }
      quoted = !quoted;
      ++pos;
      continue;
    }
    w.push_back(c);
    ++pos;
  }
  return w;
}

struct DosToken {
  AnsiString text;
  AnsiString redirect;  // ">", ">>", "<", "2>": `text` is its target
};

std::vector<DosToken> DosTokens(std::string_view s) {
  std::vector<DosToken> out;
  size_t pos = 0;
  while (true) {
    while (pos < s.size() && Blank(s[pos])) ++pos;
    if (pos >= s.size()) break;
    DosToken t;
    // A redirection sign starts a token: ">", ">>", "<", or "2" directly followed by ">". Blanks
    // after the sign are skipped, so "> out.txt" and ">out.txt" both give the target "out.txt".
    if (s[pos] == '>' || s[pos] == '<' || (s[pos] == '2' && pos + 1 < s.size() && s[pos + 1] == '>')) {
      if (s[pos] == '2') t.redirect = "2", ++pos;
      t.redirect.push_back(s[pos]);
      if (s[pos] == '>' && pos + 1 < s.size() && s[pos + 1] == '>') t.redirect.push_back('>'), ++pos;
      ++pos;
      while (pos < s.size() && Blank(s[pos])) ++pos;
    }
    t.text = ReadWord(s, pos, true);
    // A token with neither text nor a redirection sign is dropped.
    if (t.text.empty() && t.redirect.empty()) {
      ++pos;  // a lone quote pair
      continue;
    }
    out.push_back(std::move(t));
  }
  return out;
}

// "/W", "/S", "/A:D", "/O-N": a switch, not a path of this host.
bool IsSwitch(const AnsiString& t) {
  // "/W" and "/A:D" pass. "/usr/x" does not, because of its second "/", and "/ABCD" does not,
  // because its head is longer than three.
  if (t.size() < 2 || t[0] != '/') return false;
  if (t.find('/', 1) != AnsiString::npos) return false;
  // `head` is the length before any ":", capped at the size. For "/A:D" it is 2.
  const size_t head = std::min(t.find(':'), t.size());
  return head <= 3 && std::isalpha(static_cast<unsigned char>(t[1]));
}

// Quoted for the shell, with "*" and "?" left as patterns.
std::string PatternQuote(const std::string& path) {
  std::string out;
  std::string run;
  auto flush = [&] {
    if (!run.empty()) out += ShellQuote(run);
    run.clear();
  };
  for (char c : path) {
    if (c == '*' || c == '?') {
      flush();
      out.push_back(c);
    } else {
      run.push_back(c);
    }
  }
  flush();
  // An empty path still yields one empty shell argument, not nothing.
  return out.empty() ? "''" : out;
}

std::string ParentOf(const std::string& path) {
  const size_t cut = path.rfind('/');
  // Keeps the trailing "/": "/h/a/x.txt" gives "/h/a/". A path with no "/" gives an empty string.
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

}  // namespace

std::vector<AnsiString> SplitCommandLine(std::string_view text) {
  std::vector<AnsiString> out;
  size_t pos = 0;
  while (true) {
    while (pos < text.size() && Blank(text[pos])) ++pos;
    if (pos >= text.size()) break;
    out.push_back(ReadWord(text, pos, false));
  }
  return out;
}

AnsiString QuoteIfNeeded(std::string_view text) {
  // Only the first and last characters are checked, so text that already opens or closes with a
  // quote is left as it is.
  if (!text.empty() && (text.front() == '"' || text.back() == '"')) return AnsiString(text);
  return "\"" + AnsiString(text) + "\"";
}

bool IsInternalCommandWord(std::string_view program) {
  static const char kWords[] = "DIR.COPY.DEL.TYPE.VER.ERASE.TREE.CHCP.CHDIR.CD.DATE.MKDIR.MD.RENAME.REN.RMDIR.RD.TIME.VOL.";
  // A name with a "." is rejected so that it cannot match across the dot separators, as "DIR.COPY"
  // otherwise would.
  if (program.empty() || program.find('.') != std::string_view::npos) return false;
  const std::string_view words(kWords);
  const AnsiString key = "." + AnsiUpper(program) + ".";
  // The separator added in front makes the first word matchable too. "cd" becomes ".CD." and is
  // found; "C" becomes ".C." and is not.
  return ("." + std::string(words)).find(key) != std::string::npos;
}

std::string ShellQuote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    // A single quote closes the quoted part, adds an escaped quote and reopens: it's becomes
    // 'it'\''s'.
    if (c == '\'')
      out += "'\\''";
    else
      out.push_back(c);
  }
  out += "'";
  return out;
}

std::string DosCommandToShell(std::string_view word, std::string_view params,
                              const std::function<std::string(const AnsiString&)>& hostPath) {
  const AnsiString w = AnsiUpper(word);
  std::set<char> sw;
  std::vector<std::string> paths;
  std::string redirects;
  for (const DosToken& t : DosTokens(params)) {
    if (!t.redirect.empty()) {
      // A redirection whose target is empty or maps to no host path is left out.
      const std::string target = t.text.empty() ? std::string() : hostPath(t.text);
      if (target.empty()) continue;
      redirects += " " + t.redirect + " " + ShellQuote(target);
    } else if (IsSwitch(t.text)) {
      // A switch keeps only its upper-cased first letter, so "/a:d" records 'A'.
      sw.insert(static_cast<char>(std::toupper(static_cast<unsigned char>(t.text[1]))));
    } else {
      const std::string p = hostPath(t.text);
      if (!p.empty()) paths.push_back(p);
    }
  }
  auto args = [&](size_t from = 0) {
    std::string s;
    // A name starting with "-" is never read as an option.
    for (size_t i = from; i < paths.size(); ++i)
      s += " " + PatternQuote(paths[i][0] == '-' ? "./" + paths[i] : paths[i]);
    return s;
  };
  std::string cmd;
  if (w == "DIR") {
    // "/B" takes precedence over "/W". "DIR /B /S" gives "ls -1R --".
    cmd = sw.count('B') ? "ls -1" : sw.count('W') ? "ls -C" : "ls -l";
    if (sw.count('S')) cmd += "R";
    if (sw.count('A')) cmd += " -a";
    cmd += " --" + args();
  } else if (w == "TYPE") {
    cmd = "cat --" + args();
  } else if (w == "COPY") {
    // COPY with a single path copies into the current directory.
    cmd = "cp --" + args() + (paths.size() == 1 ? " ." : "");
  } else if (w == "DEL" || w == "ERASE") {
    cmd = "rm -f --" + args();
  } else if (w == "REN" || w == "RENAME") {
    // The new name is a name in the first one's folder.
    if (paths.size() >= 2) {
      // Only the last part of the second path is used. "x.txt y.txt" in /h/a becomes mv --
      // '/h/a/x.txt' '/h/a/y.txt'.
      const size_t cut = paths[1].rfind('/');
      const std::string name = cut == std::string::npos ? paths[1] : paths[1].substr(cut + 1);
      cmd = "mv -- " + PatternQuote(paths[0]) + " " + ShellQuote(ParentOf(paths[0]) + name);
    } else {
      cmd = "mv --" + args();
    }
  } else if (w == "MD" || w == "MKDIR") {
    cmd = "mkdir -p --" + args();
  } else if (w == "RD" || w == "RMDIR") {
    cmd = (sw.count('S') ? "rm -rf --" : "rmdir --") + args();
  } else if (w == "CD" || w == "CHDIR") {
    // Only the last path is passed to cd.
    cmd = paths.empty() ? "pwd" : "cd --" + args(paths.size() - 1);
  } else if (w == "VER") {
    cmd = "uname -sr";
  } else if (w == "VOL") {
    cmd = "df -P --" + (paths.empty() ? std::string(" .") : args());
  } else if (w == "DATE") {
    cmd = "date +%x";  // never sets the clock
  } else if (w == "TIME") {
    cmd = "date +%X";
  } else if (w == "TREE") {
    cmd = "find" + (paths.empty() ? std::string(" .") : args()) + (sw.count('F') ? "" : " -type d");
  } else if (w == "CHCP") {
    cmd = "locale charmap";
  } else {
    // An unknown word returns an empty command and no redirections.
    return {};
  }
  return cmd + redirects;
}

}  // namespace vl
