/*
 * Builds the player's command-line help and parses its arguments, both from one table of option
 * specs. ParseCommandLine reads options up to FILE into a TCommandLine. It then refuses
 * combinations in which an option would be ignored, and fills in the headless default timeout.
 * UsageText and HelpText derive their synopses and option lists from the same table, so a new
 * option appears in both once it is added there. AppendWrapped keeps all of that text within 79
 * columns.
 */
#include "app/ProgramOptions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace vl {
namespace {

// A word is wrapped when it would end past column 79, so no line of help is longer than 79
// characters.
constexpr size_t kWidth = 79;       // the help fits a terminal of 80 columns
// An option head needs at least one space before this column; a head of 21 characters or more puts
// its description on the next line instead.
constexpr size_t kHelpColumn = 22;  // where the option descriptions start

const char kDescription[] =
    "Plays publications of the authoring tool and runs action texts. FILE holds a package at its end: a .pkg file, "
    "a publication .exe, or a vellion with a package appended (which plays its own package when started without "
    "FILE), or a disc image (.iso, or .cue with its .bin) whose publication plays with the image as its disc. The "
    "ARGS after FILE become the publication's command line ([CommandLine]).";

// The player's own keys in windowed runs (pages/PlayerKeys.cpp): a
// publication that uses one of them itself keeps it.
const char kKeys[] =
    "Keys while playing in a window (a publication that uses one of them keeps it):\n"
    "  Alt+Enter          full screen on and off\n"
    "  Ctrl++, Ctrl+-     zoom in, zoom out\n"
    "  Ctrl+0             zoom back to 100%\n"
    "  Ctrl+F5            save a picture of the page (PNG) in the pictures folder\n";

// Already broken by hand, so HelpText appends it as is rather than through AppendWrapped.
const char kExitStatus[] =
    "Exit status with --eval: 0 on a normal end (an action stopped by an error\n"
    "still ends normally: the error is in the variable LastError), 2 for a bad\n"
    "command line, 3 when FILE cannot be read.\n"
    "Exit status when playing: 0 the publication closed, 1 nothing to play,\n"
    "2 the publication could not start (or a bad command line, such as a\n"
    "headless option without --headless), 3 the timeout expired, 4 a script\n"
    "step failed.\n";

// Appends `text` word by word, lines broken before kWidth; every line after
// the first starts at `indent`. `column` is where the first word goes.
void AppendWrapped(std::string& out, std::string_view text, size_t column, size_t indent) {
  // `column` counts the characters already on the current output line, so wrapping decisions
  // include whatever the caller wrote before.
  size_t pos = 0;
  bool first = true;
  while (pos < text.size()) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos >= text.size()) break;
    // A bracketed option of a synopsis ("[--timeout SECONDS]") stays whole.
    size_t end = text.find(' ', text[pos] == '[' ? text.find(']', pos) : pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(pos, end - pos);
    // The first word is never wrapped, even when it is too long. For the others, at column 70 a
    // 9-character word needs 70+1+9 = 80 > 79 and starts a new line at `indent`.
    if (!first && column + 1 + word.size() > kWidth) {
      out += '\n';
      out.append(indent, ' ');
      column = indent;
    } else if (!first) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    first = false;
    pos = end;
  }
  // Every call ends its output with a newline, even for empty text.
  out += '\n';
}

// "--trace FILE" for an option with a value, just the name otherwise.
std::string Synopsis(const TOptionSpec& o) {
  std::string s = o.name;
  if (o.value) s += std::string(" ") + o.value;
  return s;
}

// "[--a FILE] [--b]" for the options of one use.
std::string Bracketed(TOptionUse use) {
  std::string s;
  for (const auto& o : ProgramOptionTable())
    if (o.use == use) s += " [" + Synopsis(o) + "]";
  return s;
}

// "Usage: " is 7 characters, so lines start at column 7. Continuations at 15 line up after "Usage:
// vellion ".
void AppendSynopsis(std::string& out) {
  const std::string any = Bracketed(TOptionUse::Any);
  std::string alone;
  for (const auto& o : ProgramOptionTable())
    if (o.use == TOptionUse::Alone) alone += std::string(alone.empty() ? "" : " | ") + o.name;
  const std::string lines[] = {
      "vellion" + any + Bracketed(TOptionUse::Play) + Bracketed(TOptionUse::Screen) + " [--] FILE [ARGS]...",
      "vellion --headless" + any + Bracketed(TOptionUse::Play) + Bracketed(TOptionUse::Headless) +
          " [--] PACKAGE [ARGS]...",
      "vellion" + any + " --eval FILE",
      "vellion " + alone,
  };
  bool first = true;
  for (const auto& line : lines) {
    // Later synopsis lines are indented by the width of "Usage: " so that all of them start in one
    // column.
    out += first ? "Usage: " : "       ";
    AppendWrapped(out, line, 7, 15);
    first = false;
  }
}

// The options that need --headless, or all the others.
void AppendOptions(std::string& out, bool headlessOnly) {
  for (const auto& o : ProgramOptionTable()) {
    // Splits the table into the options that need --headless and all the others, each part printed
    // in table order.
    if ((o.use == TOptionUse::Headless) != headlessOnly) continue;
    std::string head = "  ";
    if (o.alias) head += std::string(o.alias) + ", ";
    head += Synopsis(o);
    out += head;
    // A head such as "  --display-switch" (18 characters) is padded with 4 spaces to reach column
    // 22.
    if (head.size() + 1 > kHelpColumn) {
      out += '\n';
      out.append(kHelpColumn, ' ');
    } else {
      out.append(kHelpColumn - head.size(), ' ');
    }
    AppendWrapped(out, o.help, kHelpColumn, kHelpColumn);
  }
}

// "fit", or a factor from 0.25 to 8 (a larger window could not be shown; a
// smaller one could not be read).
bool ReadZoom(const char* v, PlayOptions& play) {
  // "fit" sets zoom to 0, so elsewhere a positive zoom means a factor was given.
  if (std::strcmp(v, "fit") == 0) {
    play.zoomFit = true;
    play.zoom = 0;
    return true;
  }
  char* end = nullptr;
  const double f = std::strtod(v, &end);
  // Refuses trailing text ("2x") and an empty value. The comparison is written `!(f >= 0.25)` so
  // that NaN fails as well. `play` is unchanged on refusal.
  if (!end || end == v || *end || !(f >= 0.25) || f > 8) return false;
  play.zoom = f;
  play.zoomFit = false;
  return true;
}

bool ReadTimeout(const char* v, double& seconds) {
  char* end = nullptr;
  const double t = std::strtod(v, &end);
  // Accepts 0 to 1e9, and NaN fails the `!(t >= 0)` test. A refused value leaves `seconds` as it
  // was, so a negative value can only be the one TCommandLine starts with.
  if (!end || end == v || *end || !(t >= 0) || t > 1e9) return false;
  seconds = t;
  return true;
}

}  // namespace

// Built once on first use. Its order is the order of the synopsis and of the option list in the
// help.
const std::vector<TOptionSpec>& ProgramOptionTable() {
  using enum TOptionId;
  using U = TOptionUse;
  static const std::vector<TOptionSpec> kTable = {
      {Help, "--help", "-h", nullptr, U::Alone, "show this help and exit"},
      {Version, "--version", nullptr, nullptr, U::Alone, "show the version and exit"},
      {ListCommands, "--list-commands", nullptr, nullptr, U::Alone,
       "list the built-in commands: id, name, minimum and maximum argument count, argument kinds, whether the "
       "command is built in this program (\"built\" or \"not-built\") and the source file of its handler"},
      {Eval, "--eval", nullptr, "FILE", U::Mode,
       "run the action text in FILE as the start-up action of an empty publication with no window (dialogs are "
       "answered with their first button, time is virtual) and write the global variables at the end to standard "
       "output in the saved-variables format, as UTF-8"},
      {Headless, "--headless", nullptr, nullptr, U::Mode,
       "play without a screen (offscreen platform, virtual time); the headless options below need it"},
      {Trace, "--trace", nullptr, "FILE", U::Any, "write the trace of observable effects to FILE"},
      {Safe, "--safe", nullptr, nullptr, U::Any,
       "play an untrusted publication confined, by the player's checks and by the system's sandbox (bubblewrap): "
       "files only in its own folders (its folder read-only), its registry apart, no other programs, keys or mouse "
       "outside the player, no network or mail; stops with status 2 when this machine cannot confine (not with "
       "--eval)"},
      {SafeUnconfined, "--safe-unconfined", nullptr, nullptr, U::Any,
       "as --safe, by the player's own checks only, without the system's sandbox: for a machine where --safe "
       "cannot confine (not with --eval)"},
      {Platform, "--platform", nullptr, "NAME", U::Screen,
       "show the publication through the Qt platform NAME (xcb, wayland) instead of the player's choice, which is "
       "xcb whenever DISPLAY is set (XWayland on a Wayland desktop), so that popups and windows go where the "
       "publication puts them; QT_QPA_PLATFORM chooses as well"},
      {Zoom, "--zoom", nullptr, "FACTOR", U::Play,
       "show a windowed publication FACTOR times larger (1.5, 2, 3; from 0.25 to 8), or with \"fit\" at the largest "
       "size whose window fits the screen's work area; everything is scaled alike and the publication still sees "
       "its own coordinates. With --headless a FACTOR scales the screenshot"},
      {DisplaySwitch, "--display-switch", nullptr, nullptr, U::Screen,
       "let a publication that asks for a display mode switch the X display to it, as it did on its own system; "
       "without it a full-screen publication is scaled to fill the screen and the display is left alone (X11 "
       "only)"},
      {Keyboard, "--keyboard", nullptr, nullptr, U::Any,
       "reach every object from the keyboard: buttons, links, fields, lists and sliders are tab stops in page "
       "order, Enter or Space presses the focused one, and a ring in the system's highlight colour shows the "
       "focus; also set by the environment variable VELLION_KEYBOARD=1 (not with --eval)"},
      {CodePage, "--codepage", nullptr, "N", U::Any,
       "read the publication's texts in Windows code page N (1251 Cyrillic, 1250 Central European, 932 Japanese, "
       "936 and 950 Chinese, 949 Korean, 1253 Greek, 1254 Turkish, 1255 Hebrew, 1256 Arabic, 1257 Baltic, 874 "
       "Thai, 1252 Western) instead of the one the player finds in it (see docs/code-pages.md)"},
      {Script, "--script", nullptr, "FILE", U::Headless, "run the steps of FILE (see docs/headless.md)"},
      {DumpVars, "--dump-vars", nullptr, "FILE", U::Headless,
       "write the global variables once the publication has closed, in the saved-variables format, as UTF-8"},
      {Screenshot, "--screenshot", nullptr, "FILE", U::Headless, "write a PNG of the window at the end"},
      {Timeout, "--timeout", nullptr, "SECONDS", U::Headless,
       "give up after SECONDS of virtual time (default 600, none with --channel); the dialog open then is named "
       "on stderr and in the trace"},
      {Channel, "--channel", nullptr, nullptr, U::Headless,
       "hand the command line to a running copy of a single-instance publication and answer macros, as a windowed "
       "run does"},
  };
  return kTable;
}

// Exact match on name or alias only, so "--zoom=2" is an unknown option. The pointer refers to the
// static table and stays valid.
const TOptionSpec* FindProgramOption(std::string_view arg) {
  for (const auto& o : ProgramOptionTable())
    if (arg == o.name || (o.alias && arg == o.alias)) return &o;
  return nullptr;
}

bool ParseCommandLine(int argc, char** argv, TCommandLine& out, std::string& error) {
  // Reset first, so a TCommandLine reused after a failed parse keeps nothing from before.
  out = TCommandLine();
  // With argc 0 there is no argv[0], so the program's name stands in for the path.
  out.play.programPath = argc > 0 ? argv[0] : "vellion";
  std::vector<const TOptionSpec*> headlessOnly;
  // `i` outlives the loop: it ends at FILE's index, or at argc when there is no FILE.
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view a = argv[i];
    // "--" is consumed, and the next argument is FILE even when it starts with '-'.
    if (a == "--") {
      ++i;
      break;
    }
    if (a.size() < 2 || a[0] != '-') break;  // FILE ("-" alone is a file name too)
    const TOptionSpec* o = FindProgramOption(a);
    if (!o) {
      error = "unknown option " + std::string(a) + " (see --help)";
      return false;
    }
    // An Alone option ends parsing at once and reports success. Nothing after it is read or
    // checked, so "--version --bogus" still succeeds.
    if (o->use == TOptionUse::Alone) {
      out.alone = o->id;
      out.fileIndex = argc;
      return true;
    }
    const char* v = nullptr;
    if (o->value) {
      // A value option that ends argv is refused rather than reading past the end.
      if (i + 1 >= argc) {
        error = std::string(o->name) + " needs " + o->value + " (see --help)";
        return false;
      }
      v = argv[++i];
    }
    // Recorded and checked after the loop, because --headless or --eval may come after these
    // options on the line.
    if (o->use == TOptionUse::Headless) headlessOnly.push_back(o);
    // A repeated option overwrites the value of the earlier one.
    switch (o->id) {
      case TOptionId::Eval: out.evalPath = v; break;
      case TOptionId::Headless: out.play.headless = true; break;
      case TOptionId::Trace: out.play.tracePath = v; break;
      case TOptionId::Script: out.play.scriptPath = v; break;
      case TOptionId::DumpVars: out.play.dumpVarsPath = v; break;
      case TOptionId::Screenshot: out.play.screenshotPath = v; break;
      case TOptionId::Channel: out.play.channel = true; break;
      case TOptionId::Safe: out.play.safe = true; break;
      case TOptionId::Keyboard: out.play.keyboard = true; break;
      case TOptionId::SafeUnconfined:
        out.play.safe = true;
        out.play.unconfined = true;
        break;
      case TOptionId::Platform: out.play.platform = v; break;
      case TOptionId::DisplaySwitch: out.play.displaySwitch = true; break;
      case TOptionId::Zoom:
        if (!ReadZoom(v, out.play)) {
          error = "--zoom takes \"fit\" or a factor from 0.25 to 8, not " + std::string(v);
          return false;
        }
        break;
      case TOptionId::CodePage: {
        // In base 10, "1251x" leaves `end` on 'x' and is refused.
        char* end = nullptr;
        const long n = std::strtol(v, &end, 10);
        // The ANSI code pages of the systems the publications were made on.
        static constexpr long kCodePages[] = {874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};
        // An empty value gives n = 0 with `*end` at the terminator, so `!*v` is what refuses it.
        if (!*v || *end || std::find(std::begin(kCodePages), std::end(kCodePages), n) == std::end(kCodePages)) {
          error = "--codepage takes a Windows code page: 874, 932, 936, 949, 950 or 1250 to 1258, not " + std::string(v);
          return false;
        }
        out.play.codePage = static_cast<int>(n);
        break;
      }
      case TOptionId::Timeout:
        if (!ReadTimeout(v, out.play.timeoutSeconds)) {
          error = "--timeout takes a number of seconds, not " + std::string(v);
          return false;
        }
        break;
      default: break;
    }
  }
  // An option that would be ignored is refused: a run that silently did
  // without its script or its timeout would look like it passed.
  for (const TOptionSpec* o : headlessOnly) {
    if (!out.evalPath.empty()) {
      error = std::string(o->name) + " cannot be used with --eval (see --help)";
      return false;
    }
    if (!out.play.headless) {
      error = std::string(o->name) + " works only with --headless (see --help)";
      return false;
    }
  }
  if (out.play.safe && !out.evalPath.empty()) {
    error = std::string(out.play.unconfined ? "--safe-unconfined" : "--safe") +
            " cannot be used with --eval (see --help)";
    return false;
  }
  // The screen's options mean nothing without a screen: refused, not ignored.
  const bool zoomed = out.play.zoom > 0 || out.play.zoomFit;
  for (const auto& [given, name] : {std::pair{!out.play.platform.empty(), "--platform"},
                                    std::pair{out.play.displaySwitch, "--display-switch"},
                                    std::pair{zoomed, "--zoom"}}) {
    if (given && !out.evalPath.empty()) {
      error = std::string(name) + " cannot be used with --eval (see --help)";
      return false;
    }
    // With --headless a zoom factor is allowed (it scales the screenshot), but "--zoom fit",
    // --platform and --display-switch are refused.
    if (given && out.play.headless && (std::string_view(name) != "--zoom" || out.play.zoomFit)) {
      error = std::string(name) + (out.play.zoomFit ? " fit" : "") + " cannot be used with --headless (see --help)";
      return false;
    }
  }
  if (out.play.keyboard && !out.evalPath.empty()) {
    error = "--keyboard cannot be used with --eval (see --help)";
    return false;
  }
  // The default applies only to a headless run without --channel whose timeout is still the
  // initial negative one. An explicit "--timeout 0" is kept.
  if (out.play.headless && out.play.timeoutSeconds < 0 && !out.play.channel)
    out.play.timeoutSeconds = kDefaultHeadlessTimeoutSeconds;
  // Callers use fileIndex to find FILE in argv. It is argc when no FILE was given.
  out.fileIndex = i;
  // With --eval the file comes from the option's value, so no package path or ARGS are taken from
  // the rest of the line.
  if (out.evalPath.empty() && i < argc) {
    out.play.packagePath = argv[i];
    for (int k = i + 1; k < argc; ++k) out.play.args.push_back(argv[k]);
  }
  return true;
}

bool KeyboardAccessFromEnvironment() {
  // Unset means off. Only "1", "yes", "true" and "on" turn access on, in any letter case; "0" and
  // empty are off.
  const char* v = std::getenv("VELLION_KEYBOARD");
  if (!v) return false;
  for (const char* on : {"1", "yes", "true", "on"})
    if (strcasecmp(v, on) == 0) return true;
  return false;
}

std::string UsageText() {
  // The short form: synopsis and a pointer to --help, without the option descriptions.
  std::string out;
  AppendSynopsis(out);
  out += "Plays the publication packaged at the end of FILE; ARGS make [CommandLine].\n";
  out += "Run \"vellion --help\" for the options.\n";
  return out;
}

std::string HelpText() {
  std::string out;
  AppendSynopsis(out);
  // The description starts at column 0 and wraps with no indent.
  AppendWrapped(out, kDescription, 0, 0);
  out += "\nOptions (read only before FILE; \"--\" ends them):\n";
  AppendOptions(out, false);
  out += "\nHeadless options (only with --headless, never with --eval):\n";
  AppendOptions(out, true);
  out += '\n';
  out += kKeys;
  out += '\n';
  out += kExitStatus;
  return out;
}

// Splits text into lines and keeps those that are not blank, each ending in a newline.
std::string MessageLines(std::string_view text) {
  std::string out;
  size_t pos = 0;
  // `<=` lets a last line without a terminator be read. At pos == size the line is empty and
  // skipped, and pos then passes the end.
  while (pos <= text.size()) {
    // CR and LF each end a line, so "a\r\n\r\nb" yields empty pieces between the terminators.
    // Those are dropped as blank and the result is "a\nb\n".
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    if (line.find_first_not_of(" \t") != std::string_view::npos) {
      out.append(line);
      out += '\n';
    }
    pos = end + 1;
  }
  // Empty or blank text still yields one newline.
  if (out.empty()) out = "\n";
  return out;
}

}  // namespace vl
