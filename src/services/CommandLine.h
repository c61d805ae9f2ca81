#pragma once
// Command lines as publications write them for Windows programs, and the
// command interpreter's own words (DIR, TYPE, COPY ...) turned into POSIX
// shell commands.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Ansi.h"

namespace vl {

// Splits a parameters text into arguments as a Windows program's runtime
// splits its command line: blanks and tabs separate; double quotes group
// and are removed ("" inside a quoted part is one quote); backslashes are
// ordinary unless they precede a quote (2n of them then give n and the
// quote groups, 2n+1 give n and a quote); a single quote is an ordinary
// character. An unclosed quote runs to the end.
std::vector<AnsiString> SplitCommandLine(std::string_view text);

// A double quote before and after `text` unless it already begins or ends
// with one.
AnsiString QuoteIfNeeded(std::string_view text);

// True when `program` (without regard to case) is one of the command
// interpreter's own words: DIR COPY DEL TYPE VER ERASE TREE CHCP CHDIR CD
// DATE MKDIR MD RENAME REN RMDIR RD TIME VOL.
bool IsInternalCommandWord(std::string_view program);

// The shell command (for /bin/sh -c) that does what the internal word
// `word` with `params` does. Each path argument and redirection target
// goes through `hostPath` (a Windows name to a path of this host) and is
// quoted for the shell, keeping "*" and "?" as patterns; switches ("/W",
// "/S") are dropped or mapped. Redirections ">", ">>", "<" and "2>" are
// kept. Nothing the publication wrote is ever read by the shell as syntax.
std::string DosCommandToShell(std::string_view word, std::string_view params,
                              const std::function<std::string(const AnsiString&)>& hostPath);

// `text` quoted for the POSIX shell (every character literal).
std::string ShellQuote(std::string_view text);

}  // namespace vl
