#pragma once
// Checking a publication without playing it (`vlpack check`): reads the
// package and its publication as the player does, parses every action text
// (start-up, shut-down and the other publication actions, pages, objects,
// menus, subroutines, timers, the function files of the package) without
// running any of it, and reports what it needs and what this player, built
// as it is and on this system, gives it:
//
//   TCheckReport r = CheckPublication(path);
//   std::fputs(CheckReportText(r).c_str(), stdout);   // or CheckReportJson
//   return CheckExitStatus(r);                        // 0 full, 1 limited, 2 fails, 3 unreadable
//
// Memory stays bounded by what the player itself holds: the publication is
// read once, each action text is parsed on its own and dropped, and every
// finding is counted under its kind and name with only its first few places
// kept, so a publication of 50,000 actions with the same fault gives one
// finding with a count.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/CodePage.h"
#include "runtime/Ansi.h"

namespace vl {

enum class TCheckKind : uint8_t {
  UnknownCommand,
  NotBuilt,
  Limited,
  MissingFile,
  UnusedEntry,
  MissingPage,
  MissingObject,
  NotCheckable,
  BadAction,
  PlugIn
};
// "unknown-command", "not-built", ... as the JSON report names them.
const char* CheckKindName(TCheckKind kind);

enum class TCheckVerdict : uint8_t { Full, Limited, Fails };
// "full", "limited", "fails".
const char* CheckVerdictName(TCheckVerdict verdict);

// Where something was found. Empty fields do not apply.
struct TCheckPlace {
  int page = -1;          // page index (0 the master page), -1 off the pages
  AnsiString pageName;
  AnsiString object;      // the object's name ("" for one without a name)
  int objectLine = 0;     // the publication line of its OBJECTTYPE=
  AnsiString menuItem;    // a menu item's MENUNAME=
  AnsiString file;        // a function file or a package entry
  AnsiString action;      // the key holding the action or the file name: "OBJACTION", "FILENAME" ...
  int line = 0;           // the line in the action text (1-based)
  AnsiString Text() const;
};

struct TCheckFinding {
  TCheckKind kind = TCheckKind::BadAction;
  AnsiString name;    // the command, file, page, object, pattern, entry or the error text
  AnsiString detail;  // why, in a few words
  std::vector<TCheckPlace> places;  // the first places, places[0] the first of all
  int64_t count = 0;                // every place, also those not kept
  bool limitsPlay = true;           // counts against "plays fully"
  bool loads = false;               // plug-ins: loads here
};

enum class TCommandStatus : uint8_t { Built, NotBuilt, Limited };
const char* CommandStatusName(TCommandStatus status);  // "built", "not-built", "limited"

struct TCommandUse {
  AnsiString name;
  int32_t id = 0;
  TCommandStatus status = TCommandStatus::Built;
  AnsiString limit;  // why it is limited
  int64_t count = 0;
  std::vector<TCheckPlace> places;
};

// What this system offers the commands and objects that need more than the
// player itself. Read from the machine unless a caller (a test) sets them.
struct THostFacts {
  bool x11Display = true;     // an X11 display to send keys and mouse clicks to, and to steer other windows on
  bool webEngine = true;      // the web engine of browser objects (and of Ruffle)
  bool javaScript = true;     // the JavaScript engine of function files
  bool ruffle = true;         // Ruffle (its ruffle.js), which plays Flash movies
  std::string soundMissing;   // what the player cannot sound here ("" everything; "MIDI: ..." only MIDI)
  static THostFacts OfThisSystem();
};

struct TCheckOptions {
  // Check as `vellion --safe` would play: the refused commands are limits
  // and plug-ins are not loaded.
  bool safeMode = false;
  // How many places each finding and command keeps.
  size_t maxPlaces = 5;
  std::optional<THostFacts> facts;  // default: THostFacts::OfThisSystem()
  // The code page the texts are read in (0: the one the package shows).
  int codePage = 0;
};

struct TCheckReport {
  AnsiString file;
  // False when the file holds no package the player can open (exit 3).
  bool readable = true;
  AnsiString readError;
  TCheckVerdict verdict = TCheckVerdict::Full;
  // Why it will not start, or its limits; the one-line verdict is made of them.
  std::vector<AnsiString> reasons;
  // The code page its texts were read in, and where that came from.
  CodePageChoice codePage;
  int pages = 0;  // without the master page
  int64_t objects = 0;
  int64_t actions = 0;
  int64_t actionLines = 0;
  std::vector<TCommandUse> commands;   // by name
  std::vector<TCheckFinding> findings;  // by kind, then by name

  // The findings of a kind (tests).
  std::vector<const TCheckFinding*> Of(TCheckKind kind) const;
  const TCheckFinding* Find(TCheckKind kind, std::string_view name) const;
  const TCommandUse* Command(std::string_view name) const;
};

TCheckReport CheckPublication(const AnsiString& path, const TCheckOptions& options = {});

// "plays fully", "plays with limits: ...", "will not start: ..." (UTF-8).
std::string CheckVerdictLine(const TCheckReport& report);
// The report for a person, UTF-8.
std::string CheckReportText(const TCheckReport& report);
// The report as one JSON document, UTF-8, handed to `write` piece by piece
// (each command and finding on a line of its own), or as one text.
void WriteCheckReportJson(const TCheckReport& report, const std::function<void(std::string_view)>& write);
std::string CheckReportJson(const TCheckReport& report);
// 0 plays fully, 1 with limits, 2 will not start, 3 the file could not be read.
int CheckExitStatus(const TCheckReport& report);

}  // namespace vl
