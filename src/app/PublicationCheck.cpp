// The checker of `vlpack check` (app/PublicationCheck.h): walks the
// publication and fills the report. Its texts for people and its JSON are
// written by PublicationCheckReport.cpp.
#include "app/PublicationCheck.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "actions/ActionText.h"
#include "actions/ArgPrep.h"
#include "actions/CommandTable.h"
#include "actions/FunctionFiles.h"
#include "actions/Interpreter.h"
#include "media/QtMediaHost.h"
#include "objects/PageObjects.h"
#include "app/ProgramModules.h"
#include "objects/WebPane.h"
#include "plugins/PlugInFile.h"
#include "runtime/CodePage.h"
#include "runtime/Global.h"
#include "runtime/MachineFiles.h"
#include "runtime/Messages.h"
#include "runtime/Package.h"
#include "runtime/Publication.h"

namespace vl {

// Used whenever the options carry no facts of their own (see the constructor). Each field is
// looked up once here, and the checker reads only this copy afterwards.
THostFacts THostFacts::OfThisSystem() {
  THostFacts f;
  const auto display = MachineEnv().Get("DISPLAY");
  // A DISPLAY that is set but empty counts as no display, just as an unset one does.
  f.x11Display = display && !display->empty();
  // What the objects themselves use: the engine's module, where the player
  // would load it from (never loaded here), and the Flash object plays only
  // where RuffleFolder() finds Ruffle's self-hosted build.
  f.webEngine = WebModuleFound();
  // JavaScript counts as available if the script engines run "JScript" or the program's own module
  // is found; either one is enough.
  f.javaScript = ScriptEngines().Runs("JScript") || ScriptModuleFound();
  f.ruffle = !RuffleFolder().isEmpty();
  // An empty text means no sound part is missing. LimitOf treats a text that starts with "MIDI" as
  // meaning that only MIDI is missing.
  f.soundMissing = QtMediaHost::MissingParts();
  return f;
}

namespace {

using namespace cmd;

// Compares the extension after the last dot without regard to case. "Song.MID" matches,
// "a.mid.wav" does not (its extension is ".wav"), and a name with no dot never matches.
bool IsMidiName(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string_view ext = name.substr(dot);
  return SameTextInvariant(ext, ".mid") || SameTextInvariant(ext, ".midi") || SameTextInvariant(ext, ".rmi");
}

bool LooksLikeUrl(std::string_view s) {
  return s.find("://") != std::string_view::npos || SameTextInvariant(s.substr(0, std::min<size_t>(4, s.size())), "www.") ||
         SameTextInvariant(s.substr(0, std::min<size_t>(7, s.size())), "mailto:") ||
         SameTextInvariant(s.substr(0, std::min<size_t>(6, s.size())), "about:");
}

// A name written in an action or a key: the literal mark is not part of it.
std::string_view WrittenName(std::string_view s) {
  // Only one leading '!' is removed, after the trim: "  !pic.bmp" gives "pic.bmp".
  s = TrimView(s);
  if (!s.empty() && s[0] == '!') s.remove_prefix(1);
  return s;
}

// Any '[' makes a name unknowable before play. Callers then note it as NotCheckable with
// limitsPlay false, so it never limits the verdict.
bool BuiltFromVariables(std::string_view s) { return s.find('[') != std::string_view::npos; }

// Names compared as the player compares them, looked up without a copy.
struct NameHash : AnsiCaseHash {
  using is_transparent = void;
};
// With is_transparent on both the hash and the equality, the string_view sets can be searched by
// views, and AnsiString keys compare under the player's case rules.
struct NameEqual : AnsiCaseEqual {
  using is_transparent = void;
};
using NameSet = std::unordered_set<AnsiString, NameHash, NameEqual>;

// Only the block kinds whose open and close words the checker pairs up. The two helpers give the
// words used in the messages.
enum class BlockKind : uint8_t { If, While, Loop };
const char* BlockOpen(BlockKind k) { return k == BlockKind::If ? "If" : k == BlockKind::While ? "While" : "Loop"; }
const char* BlockClose(BlockKind k) {
  return k == BlockKind::If ? "EndIf" : k == BlockKind::While ? "EndWhile" : "EndLoop";
}

// Makes a single pass over one publication and fills the report it was given. Names and labels
// must be collected before actions are checked, which Run does in that order. Findings with the
// same kind, name and detail merge into one, with a count.
class TChecker {
 public:
  // facts_ is a copy, so the facts the caller passed may change or go away after construction.
  TChecker(TCheckReport& report, const TCheckOptions& options, TPackage& pkg, const TPublication& pub)
      : r_(report), opt_(options), pkg_(pkg), pub_(pub), facts_(options.facts ? *options.facts : THostFacts::OfThisSystem()) {}

  void Run();

 private:
  // --- findings
  TCheckFinding& Note(TCheckKind kind, std::string_view name, std::string_view detail, const TCheckPlace& where,
                      bool limitsPlay = true) {
    // The key is the kind's number, the upper-cased name and the detail, joined by tabs. "Pic.bmp"
    // and "PIC.BMP" with the same detail are one finding, but a different detail makes a separate
    // finding.
    std::string key = std::to_string(static_cast<int>(kind)) + '\t' + AnsiUpper(name) + '\t' + std::string(detail);
    // The stored index is the position the finding is about to take. It is kept only when the key
    // is new, and it stays valid until SortReport reorders the findings.
    auto [it, fresh] = findingIndex_.try_emplace(std::move(key), r_.findings.size());
    if (fresh) {
      TCheckFinding f;
      f.kind = kind;
      f.name = AnsiString(name);
      f.detail = AnsiString(detail);
      f.limitsPlay = limitsPlay;
      r_.findings.push_back(std::move(f));
    }
    // While OutcomeOf parses a line, every finding noted is recorded, so that a repeat of the line
    // can add to the same findings without parsing it again.
    if (recording_) recording_->push_back(static_cast<uint32_t>(it->second));
    // A fresh finding also goes through Bump, so its count starts at 1 rather than 0.
    return Bump(it->second, where);
  }
  // One more place of finding `i`.
  TCheckFinding& Bump(size_t i, const TCheckPlace& where) {
    TCheckFinding& f = r_.findings[i];
    ++f.count;
    // The count always grows, while the places stop at maxPlaces. With maxPlaces 0, findings are
    // counted but no place is kept.
    if (f.places.size() < opt_.maxPlaces) f.places.push_back(where);
    return f;
  }

  // --- names
  void CheckFileName(std::string_view written, const TCheckPlace& where, bool skipUrls);
  void CheckPageName(std::string_view written, const TCheckPlace& where);
  void CheckObjectName(std::string_view written, const TCheckPlace& where);
  LibRec* EntryFor(std::string_view name);

  // --- actions
  // What one line gives wherever it stands: its class, the command it runs
  // when it parses, and the findings it adds to each time it occurs.
  struct TLineOutcome {
    // Class of the line, and the command row only when the line parsed with a valid argument
    // count. `word` is a view into the line itself.
    LineClass cls;
    const ActionRecord* rec = nullptr;
    std::string_view word;
    // Indices into r_.findings, gathered through recording_ the first time the line is parsed.
    std::vector<uint32_t> findings;
  };
  // `stored`: the text as the publication file holds it ("\xB6" between
  // lines). `lasting`: the text outlives the check (the publication's own),
  // so its lines can be remembered: a line met again is not parsed again.
  void CheckAction(std::string_view text, bool stored, TCheckPlace& where, bool lasting = true);
  // The returned reference points into lineOutcomes_, or into scratch_ for a line that is not
  // lasting; scratch_ is overwritten by the next such line.
  const TLineOutcome& OutcomeOf(std::string_view line, bool lasting, const TCheckPlace& at);
  void CheckCommand(const ActionRecord& rec, std::string_view word, const AnsiString* args, int count,
                    const TCheckPlace& at);
  // Creates the report's row for a command the first time it is asked for; counting is Tally's
  // job.
  TCommandUse& UseOf(const ActionRecord& rec);  // made on first use, not counted
  void Tally(const ActionRecord& rec, const TCheckPlace& at);
  // Gives an empty text when the command needs nothing this machine lacks; otherwise it gives the
  // first reason that applies.
  AnsiString LimitOf(const ActionRecord& rec, const AnsiString* args, int count) const;
  void CheckFunctionFile(LibRec& entry, std::string_view name);

  // --- the publication's parts
  void CheckObjects(const std::vector<std::unique_ptr<TObjectRecord>>& records, int page);
  void CheckObjectNames(const std::vector<std::unique_ptr<TObjectRecord>>& records, int page);
  void CheckMenu(const std::vector<TMenuItemRecord>& items);
  void CheckPlugIns();
  void CheckUnusedEntries();

  // pageName is left empty for an index outside the pages, such as -1.
  TCheckPlace OnPage(int page) const {
    TCheckPlace p;
    p.page = page;
    if (page >= 0 && page < static_cast<int>(pub_.pages.size())) p.pageName = pub_.pages[page].name;
    return p;
  }

  TCheckReport& r_;
  const TCheckOptions& opt_;
  TPackage& pkg_;
  const TPublication& pub_;
  THostFacts facts_;
  // Maps a finding's key, as built in Note, to its index in r_.findings.
  std::unordered_map<std::string, size_t> findingIndex_;
  // Maps a command row to its index in r_.commands, so each command gets exactly one row.
  std::unordered_map<const ActionRecord*, size_t> commandIndex_;
  // Views into the publication, which outlives the checker.
  std::unordered_set<std::string_view, NameHash, NameEqual> pageNames_, objectNames_;
  // The labels of SUBROUTINEACTION with their leading ':' removed; GoSub names are looked up here.
  NameSet subroutineLabels_;
  // Names already looked for on disk, with the answer.
  std::unordered_map<AnsiString, bool, AnsiCaseHash, AnsiCaseEqual> onDisk_;
  // Failed lookups are cached as nullptr too, so a missing name never triggers a second walk of
  // the package.
  std::unordered_map<AnsiString, LibRec*, AnsiCaseHash, AnsiCaseEqual> entryFor_;
  // Entries that something names. CheckUnusedEntries reports the others, so it has to run after
  // everything that fills this set.
  std::unordered_set<const LibRec*> named_;
  // Function files named by Call that are in the package, checked once each.
  std::unordered_set<const LibRec*> functionsChecked_;
  // Work list that grows while Run walks it, because a function file may Call other function
  // files.
  std::vector<std::pair<LibRec*, AnsiString>> functionsToCheck_;
  // Keyed by the line's text, so identical lines in different actions share one outcome. Only
  // lasting lines go in, since the views must stay valid.
  std::unordered_map<std::string_view, TLineOutcome> lineOutcomes_;
  TLineOutcome scratch_;
  // Set only while OutcomeOf parses a command line, and null at every other time.
  std::vector<uint32_t>* recording_ = nullptr;  // where Note puts the index of what it notes
  // Reused by every action: its lines and the arguments of one line.
  std::vector<std::string_view> lines_;
  // Arguments are indexed from 1 (args[1] is the first), so one extra slot is needed.
  AnsiString args_[kMaxArgs + 1];
  // When set, the detail of an unknown command says that it may come from a plug-in.
  bool hasPlugIns_ = false;
};

// Looks the name up as written first; only if that fails does it try the packaged file the bare
// name maps to, and the answer is cached either way.
LibRec* TChecker::EntryFor(std::string_view name) {
  // The package's lookups walk every entry: each name is looked up once.
  auto [it, fresh] = entryFor_.try_emplace(AnsiString(name), nullptr);
  if (!fresh) return it->second;
  LibRec* e = pkg_.FindEntry(name);
  // Bare names stand for the packaged file of that name, as file arguments
  // and the objects' files are resolved.
  if (!e && !HasDrive(name)) {
    const AnsiString mapped = pkg_.ResolveBareName(name);
    // The second lookup is made only when the mapping changes the name, which avoids repeating a
    // search that already failed.
    if (mapped != name) e = pkg_.FindEntry(mapped);
  }
  it->second = e;
  return e;
}

// Checks in this order: empty, built from variables, a URL that may be skipped, in the package, on
// disk. Only a name that fails every step becomes MissingFile.
void TChecker::CheckFileName(std::string_view written, const TCheckPlace& where, bool skipUrls) {
  std::string_view name = WrittenName(written);
  if (name.empty()) return;
  if (BuiltFromVariables(name)) {
    Note(TCheckKind::NotCheckable, name, "file name built from variables", where, false);
    return;
  }
  if (skipUrls && LooksLikeUrl(name)) return;
  if (LibRec* e = EntryFor(name)) {
    // Marks the entry as used, so CheckUnusedEntries does not report it.
    named_.insert(e);
    return;
  }
  // The disk answer is cached per name without regard to case. The path that was found is not
  // needed here and is thrown away.
  auto [it, fresh] = onDisk_.try_emplace(AnsiString(name), false);
  if (fresh) {
    AnsiString path;
    it->second = pkg_.FindFileOnDisk(name, path);
  }
  if (!it->second) Note(TCheckKind::MissingFile, name, "neither in the package nor on this system", where);
}

void TChecker::CheckPageName(std::string_view written, const TCheckPlace& where) {
  std::string_view name = WrittenName(written);
  if (name.empty()) return;
  if (BuiltFromVariables(name)) {
    Note(TCheckKind::NotCheckable, name, "page name built from variables", where, false);
    return;
  }
  // pageNames_ leaves out page 0, so a name that only page 0 has is reported missing.
  if (pageNames_.find(name) == pageNames_.end()) Note(TCheckKind::MissingPage, name, Msg(246), where);
}

void TChecker::CheckObjectName(std::string_view written, const TCheckPlace& where) {
  std::string_view name = WrittenName(written);
  if (name.empty()) return;
  if (BuiltFromVariables(name)) {
    Note(TCheckKind::NotCheckable, name, "object name built from variables", where, false);
    return;
  }
  // objectNames_ holds the names from every page, so a name passes if any object anywhere has it,
  // whatever page the action is on.
  if (objectNames_.find(name) == objectNames_.end()) Note(TCheckKind::MissingObject, name, Msg(251), where);
}

AnsiString TChecker::LimitOf(const ActionRecord& rec, const AnsiString* args, int count) const {
  // What a command needs of the machine is in its row (actions/Commands.def);
  // plug-in commands have no row and need nothing the check can tell.
  if (opt_.safeMode && rec.Has(CmdSafeRefused)) return "refused in safe mode";
  if (rec.Has(CmdNeedsX11) && !facts_.x11Display) return "needs an X11 display, and there is none ($DISPLAY is not set)";
  if (rec.Has(CmdNeedsWeb) && !facts_.webEngine) return "needs the web engine, and this player has none";
  // A Flash command needs both the web engine and Ruffle; when both are missing, only the web
  // engine is named.
  if (rec.Has(CmdNeedsFlash) && !facts_.webEngine) return "needs the web engine to play Flash movies, and this player has none";
  if (rec.Has(CmdNeedsFlash) && !facts_.ruffle) return "needs Ruffle to play Flash movies, and it is not installed (ruffle.js)";
  if (rec.Has(CmdNeedsSound) && !facts_.soundMissing.empty()) {
    // rfind from position 0 is a prefix test: true only when the missing text begins with "MIDI".
    const bool midiOnly = facts_.soundMissing.rfind("MIDI", 0) == 0;
    if (!midiOnly) return "plays silently: " + facts_.soundMissing;
    // When only MIDI is missing, the sole limit is PlaySoundFile with a MIDI name as its first
    // argument: "intro.mid" is limited, "intro.wav" is not, and other sound commands are not.
    if (rec.id == PlaySoundFile && count >= 1 && IsMidiName(WrittenName(args[1])))
      return "plays silently: " + facts_.soundMissing;
  }
  return {};
}

TCommandUse& TChecker::UseOf(const ActionRecord& rec) {
  auto [it, fresh] = commandIndex_.try_emplace(&rec, r_.commands.size());
  if (fresh) {
    TCommandUse use;
    use.name = rec.name;
    use.id = rec.id;
    // A command with no handler is NotBuilt from the start; CheckCommand may later move a Built
    // command to Limited.
    use.status = rec.handler ? TCommandStatus::Built : TCommandStatus::NotBuilt;
    r_.commands.push_back(std::move(use));
  }
  return r_.commands[it->second];
}

// Runs for every occurrence of a parsed command, including cached lines, so the command counts
// include the repeats that CheckCommand never sees.
void TChecker::Tally(const ActionRecord& rec, const TCheckPlace& at) {
  TCommandUse& use = UseOf(rec);
  ++use.count;
  if (use.places.size() < opt_.maxPlaces) use.places.push_back(at);
}

void TChecker::CheckCommand(const ActionRecord& rec, std::string_view word, const AnsiString* args, int count,
                            const TCheckPlace& at) {
  // A missing handler and a machine limit exclude each other: a command that is not built is never
  // also reported as limited.
  if (!rec.handler) {
    Note(TCheckKind::NotBuilt, rec.name, "not available in this build", at);
  } else if (AnsiString why = LimitOf(rec, args, count); !why.empty()) {
    TCommandUse& use = UseOf(rec);
    // The command's row keeps the first limit it meets. Later, different reasons go into the
    // findings only.
    if (use.status == TCommandStatus::Built) {
      use.status = TCommandStatus::Limited;
      use.limit = why;
    }
    Note(TCheckKind::Limited, rec.name, why, at);
  }

  // The names its arguments give.
  const int32_t id = rec.id;
  // Arguments past maxArgs are not checked by kind; Call's parameters are among them.
  for (int i = 1; i <= count && i <= rec.maxArgs; ++i) {
    const uint8_t kind = rec.kinds[i - 1];
    if (kind == ArgFileName || kind == ArgPlugInFile) {
      // URLs are accepted only for BrowserGoTo and SetObjectFileName; in any other file argument a
      // URL is checked like a file name.
      CheckFileName(args[i], at, id == BrowserGoTo || id == SetObjectFileName);
    } else if (kind == ArgObject) {
      // The custom windows show pages: their "object" is a page's name.
      if ((id == CustomWindow && i == 4) || id == CloseCustomWindow)
        CheckPageName(args[i], at);
      else
        CheckObjectName(args[i], at);
    }
  }
  if (id == GotoPage && count >= 1) CheckPageName(args[1], at);
  if (id == GotoPageNum && count >= 1) {
    std::string_view n = WrittenName(args[1]);
    // Only plain digits are checked. For example, "+3", "-1" or "two" are neither checked nor
    // noted.
    if (!n.empty() && !BuiltFromVariables(n) && std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      // More than nine digits is treated as -1 instead of calling stoll, which avoids overflow and
      // reports the number as missing.
      const long long page = n.size() > 9 ? -1 : std::stoll(std::string(n));
      // Valid numbers are 1 to pages.size() - 1, because page 0 is not counted. With pages.size()
      // 6, "5" passes and "6" or "0" is noted.
      if (page < 1 || page >= static_cast<long long>(pub_.pages.size()))
        Note(TCheckKind::MissingPage, "page number " + AnsiString(n), Msg(246), at);
    } else if (BuiltFromVariables(n)) {
      Note(TCheckKind::NotCheckable, n, "page number built from variables", at, false);
    }
  }
  if (id == Call && count >= 1) {
    std::string_view name = WrittenName(args[1]);
    if (BuiltFromVariables(name)) {
      Note(TCheckKind::NotCheckable, name, "function file name built from variables", at, false);
    } else if (!name.empty()) {
      // Call uses FindEntry alone here, without the bare-name mapping that EntryFor adds.
      if (LibRec* e = pkg_.FindEntry(name)) {
        named_.insert(e);
        // A packaged function file is queued only the first time any Call names it, so it is
        // checked once.
        if (functionsChecked_.insert(e).second) functionsToCheck_.emplace_back(e, AnsiString(name));
      } else {
        AnsiString path;
        if (!pkg_.FindFileOnDisk(name, path)) Note(TCheckKind::MissingFile, name, Msg(245), at);
      }
    }
  }
  if (id == GoSub && count >= 1) {
    std::string_view label = WrittenName(args[1]);
    AnsiString bare(TrimView(label));
    // One leading ':' is removed, and the compare ignores case, so ":Init" and "init" both find
    // the label ":INIT".
    if (!bare.empty() && bare[0] == ':') bare.erase(0, 1);
    if (!bare.empty() && !BuiltFromVariables(bare) && !subroutineLabels_.count(bare))
      Note(TCheckKind::BadAction, AnsiString(word) + ": \"" + bare + "\" " + InterpreterErrorMessage(ErrSubroutineNotFound, {}),
           "no such label in SUBROUTINEACTION", at);
  }
}

// Counts every non-empty text as one action. It checks block pairing, Exit placement and GotoLine
// labels, while OutcomeOf checks each line.
void TChecker::CheckAction(std::string_view text, bool stored, TCheckPlace& where, bool lasting) {
  if (text.empty()) return;
  ++r_.actions;
  lines_.clear();
  // `stored` selects how the text is split: the file's own separator when stored, ordinary line
  // breaks otherwise.
  ForEachActionLine(text, stored, [&](std::string_view line) { lines_.push_back(line); });
  const std::vector<std::string_view>& lines = lines_;
  r_.actionLines += static_cast<int64_t>(lines.size());
  struct Open {
    BlockKind kind;
    int line;
  };
  std::vector<Open> open;
  AnsiString* args = args_;
  // `at` is the caller's place, so each line number written to it shows in the places of notes.
  // The caller's line is set back to 0 at the end.
  TCheckPlace& at = where;
  auto bad = [&](const AnsiString& name, std::string_view detail, int line) {
    at.line = line;
    Note(TCheckKind::BadAction, name, detail, at);
  };
  // An end word closes the innermost block of its kind; blocks of other
  // kinds left open inside it are not closed.
  auto close = [&](BlockKind kind, int line) {
    // Looks from the innermost block outward for one of the same kind. Example: If, While, EndIf
    // reports the While as not closed at its own line, then closes the If.
    size_t i = open.size();
    while (i > 0 && open[i - 1].kind != kind) --i;
    if (i == 0) {
      bad(AnsiString(BlockClose(kind)) + " without " + BlockOpen(kind), "a block word with no block to end", line);
      return;
    }
    while (open.size() > i) {
      const Open o = open.back();
      open.pop_back();
      bad(AnsiString(BlockOpen(o.kind)) + " without " + BlockClose(o.kind), "the block is not closed", o.line);
    }
    open.pop_back();
  };
  // Searches every enclosing block, not just the innermost: an ExitWhile inside an If that sits
  // inside a While passes.
  auto inside = [&](BlockKind kind) {
    return std::any_of(open.begin(), open.end(), [&](const Open& o) { return o.kind == kind; });
  };

  for (size_t n = 0; n < lines.size(); ++n) {
    const int lineNo = static_cast<int>(n) + 1;
    at.line = lineNo;
    // at.line is set before the call, so the findings of a first parse are placed on this line.
    const TLineOutcome& o = OutcomeOf(lines[n], lasting, at);
    if (o.cls.kind == LineKind::BlockWord) {
      switch (o.cls.block) {
        case BlockWord::Else:
          // Else must sit directly in an If; an If, While, Else sequence is reported.
          if (open.empty() || open.back().kind != BlockKind::If)
            bad("Else without If", "Else outside an If block", lineNo);
          break;
        case BlockWord::EndIf: close(BlockKind::If, lineNo); break;
        case BlockWord::EndWhile: close(BlockKind::While, lineNo); break;
        case BlockWord::EndLoop: close(BlockKind::Loop, lineNo); break;
        // Other block words are accepted without any pairing check.
        default: break;
      }
      continue;
    }
    // Lines without a row (not commands, unknown, or with a bad argument count) are neither
    // tallied nor open blocks. So an If with the wrong argument count makes its EndIf appear
    // "without If".
    if (!o.rec) continue;
    const ActionRecord& rec = *o.rec;
    at.line = lineNo;
    Tally(rec, at);
    switch (rec.id) {
      case If:
      case IfEx: open.push_back({BlockKind::If, lineNo}); break;
      case While:
      case WhileEx: open.push_back({BlockKind::While, lineNo}); break;
      case Loop: open.push_back({BlockKind::Loop, lineNo}); break;
      case ExitWhile:
        if (!inside(BlockKind::While)) bad(AnsiString(o.word) + ": " + Msg(346), "ExitWhile outside a While block", lineNo);
        break;
      case ExitLoop:
        if (!inside(BlockKind::Loop)) bad(AnsiString(o.word) + ": " + Msg(346), "ExitLoop outside a Loop block", lineNo);
        break;
      case GotoLine: {
        // Its label is looked for in this action's own lines.
        int count = 0;
        // The arguments are split again because OutcomeOf may have served a cached line without
        // parsing it, and doing so overwrites args_.
        SplitArguments(lines[n], args, count);
        std::string_view target = TrimView(WrittenName(args[1]));
        // Text made only of digits and '-', such as "12" or "-3", is taken as a line number and
        // not as a label.
        const bool number = !target.empty() && std::all_of(target.begin(), target.end(), [](char c) {
          return (c >= '0' && c <= '9') || c == '-';
        });
        // FindLabel gets a copy of all of this action's lines; 0 means the label was not found.
        if (!target.empty() && !number && !BuiltFromVariables(target) &&
            FindLabel(std::vector<AnsiString>(lines.begin(), lines.end()), target) == 0)
          bad(AnsiString(o.word) + ": \"" + AnsiString(target) + "\" " + InterpreterErrorMessage(ErrLabelNotFound, {}),
              "no such label in this action", lineNo);
        break;
      }
      default: break;
    }
  }
  // Blocks still open at the end are reported in the order they were opened.
  for (const Open& o : open)
    bad(AnsiString(BlockOpen(o.kind)) + " without " + BlockClose(o.kind), "the block is not closed", o.line);
  where.line = 0;
}

// A lasting line whose text was met before is not parsed again: each of its findings gains this
// place. Its side effects, such as marking entries used or queueing function files, happened on
// the first parse.
const TChecker::TLineOutcome& TChecker::OutcomeOf(std::string_view line, bool lasting, const TCheckPlace& at) {
  TLineOutcome* o = &scratch_;
  if (lasting) {
    auto [it, fresh] = lineOutcomes_.try_emplace(line);
    if (!fresh) {
      for (uint32_t i : it->second.findings) Bump(i, at);
      return it->second;
    }
    o = &it->second;
  } else {
    *o = TLineOutcome();
  }
  o->cls = ClassifyLine(line);
  // Only command lines are parsed further; for other lines, rec stays null and nothing is
  // recorded.
  if (o->cls.kind != LineKind::Command) return *o;
  // Recording also catches what CheckCommand notes through the name checks, so later copies of the
  // line repeat those findings too.
  recording_ = &o->findings;
  const std::string_view word = CommandWordOf(line);
  o->word = word;
  const ActionRecord* rec = CommandTable().FindCommand(word);
  int count = 0;
  if (!rec) {
    Note(TCheckKind::UnknownCommand, word,
         hasPlugIns_ ? Msg(247) + " (not a built-in command: it may be one of the package's plug-ins)" : Msg(247), at);
  } else if (SplitArguments(line, args_, count) != 0) {
    Note(TCheckKind::BadAction, AnsiString(word) + ": " + InterpreterErrorMessage(ErrQuoteOpen, {}),
         "a double quote is not closed", at);
  } else if (rec->id == Call ? count < rec->maxArgs : (count < rec->minArgs || count > rec->maxArgs)) {
    // Call takes any count from its maximum up: a function file and its parameters.
    Note(TCheckKind::BadAction, AnsiString(word) + ": " + InterpreterErrorMessage(ErrArgCount, std::to_string(rec->minArgs)),
         "wrong number of arguments", at);
  } else {
    // rec is set only once the line parsed with an acceptable count, and CheckAction tallies and
    // pairs blocks only for such lines.
    o->rec = rec;
    CheckCommand(*rec, word, args_, count, at);
  }
  recording_ = nullptr;
  return *o;
}

// The places are in the function file, with its name as the place and "body" as the action.
void TChecker::CheckFunctionFile(LibRec& entry, std::string_view name) {
  std::string data;
  TCheckPlace where;
  where.file = AnsiString(name);
  // A packaged file that cannot be read is reported as MissingFile under its own name.
  if (pkg_.LoadEntryToMemory(entry.Name, data) != kLoadOk) {
    Note(TCheckKind::MissingFile, name, "the packaged function file cannot be read", where);
    return;
  }
  TFunctionLoader f;
  f.Parse(data);
  // Files in another language are not parsed; the check is only whether an engine can run that
  // language.
  if (!f.IsActionLanguage()) {
    // The JavaScript engine is the program's module, never loaded here.
    const bool runs = IsJavaScriptLanguage(f.Language()) ? facts_.javaScript : ScriptEngines().Runs(f.Language());
    if (!runs)
      Note(TCheckKind::Limited, name, NoScriptEngineMessage(f.Language()), where);
    return;
  }
  // Line numbers count from the file's first line, header included.
  const AnsiString body = f.Body();
  const int64_t header = static_cast<int64_t>(SplitActionLines(data).size()) -
                         static_cast<int64_t>(SplitActionLines(body).size());
  where.action = "body";
  if (header <= 0) {
    // Not lasting: the body is a local string that is gone once this function returns, so its
    // lines cannot be cached by view.
    CheckAction(body, false, where, false);
    return;
  }
  // Put the header back as blank lines so that the places are the file's own.
  AnsiString padded;
  padded.reserve(static_cast<size_t>(header) * 2 + body.size());
  for (int64_t i = 0; i < header; ++i) padded += "\r\n";
  CheckAction(padded + body, false, where, false);
}

// Every object counts, children included, which are walked recursively on the same page.
void TChecker::CheckObjects(const std::vector<std::unique_ptr<TObjectRecord>>& records, int page) {
  for (const auto& rec : records) {
    ++r_.objects;
    TCheckPlace at = OnPage(page);
    at.object = AnsiString(rec->Name());
    at.objectLine = rec->line;
    const int type = rec->objectType;
    // Dedup merges these into one finding per type, while each object still adds a place. The
    // object's keys are checked anyway.
    if (!ObjectTypeBuilt(type)) {
      TCheckPlace p = at;
      Note(TCheckKind::NotBuilt, ObjectClassName(type),
           "objects of type " + std::to_string(type) + " are not available in this build (they are not shown)", p);
    } else if ((ObjectTypeCaps(type) & kCapWebPane) && !facts_.webEngine) {
      Note(TCheckKind::Limited, ObjectClassName(type), "needs the web engine, and this player has none", at);
    } else if ((ObjectTypeCaps(type) & kCapFlash) && !facts_.ruffle) {
      Note(TCheckKind::Limited, ObjectClassName(type), "needs Ruffle to play Flash movies, and it is not installed (ruffle.js)", at);
    }
    // Only push buttons choose between their library and their own pictures.
    const TObjectKey* style = type == kObjectTypePushButton ? rec->Find(TPubKey::ImageStyle) : nullptr;
    const int imageStyle = style ? style->number : 0;
    for (const TObjectKey& key : rec->keys) {
      // A key is an action if its type says so, or if it is ChangingAction, or if it is
      // NavCompAction on a web pane.
      const bool action = key.type == TKeyType::Action || key.id == TPubKey::ChangingAction ||
                          (key.id == TPubKey::NavCompAction && (ObjectTypeCaps(type) & kCapWebPane));
      bool file = false;
      switch (key.id) {
        case TPubKey::FileName: file = type != kObjectTypeWebBrowser; break;  // a browser's is its address
        case TPubKey::UpImage:
        case TPubKey::DownImage:
        // Style 2 checks the Up, Down and Over images, style 1 checks the library image, and style
        // 0 checks neither.
        case TPubKey::OverImage: file = imageStyle == 2; break;
        case TPubKey::LibImage: file = imageStyle == 1; break;
        case TPubKey::ThumbImage:
        case TPubKey::TrackImage: file = true; break;
        default: break;
      }
      if (!action && !file) continue;
      std::string_view kname = key.Name();
      // A trailing '=' is removed from the key's name before the name is used as the place's
      // action.
      if (!kname.empty() && kname.back() == '=') kname.remove_suffix(1);
      at.action.assign(kname);
      if (action)
        CheckAction(key.raw, true, at);
      else
        CheckFileName(key.raw, at, type == kObjectTypeMediaPlayer || type == kObjectTypeFlash);
    }
    CheckObjects(rec->children, page);
  }
}

// Faults found here go straight to r_.reasons, and any reason makes the verdict Fails in
// CheckPublication.
void TChecker::CheckObjectNames(const std::vector<std::unique_ptr<TObjectRecord>>& records, int page) {
  // As the player builds the objects: a name must be an identifier and
  // unique among the objects of its owner, or the publication does not start.
  auto counts = [](const std::unique_ptr<TObjectRecord>& rec) {
    return rec->objectType >= kFirstObjectType && rec->objectType <= kLastObjectType;
  };
  for (size_t i = 0; i < records.size(); ++i) {
    const TObjectRecord& rec = *records[i];
    // An object whose type is out of range is skipped together with its children, which are not
    // walked.
    if (!counts(records[i])) continue;
    const std::string_view name = rec.Name();
    if (!name.empty()) {
      // The prefix is built only if a fault is actually reported.
      auto where = [&] { return "Page " + std::to_string(page) + ": line " + std::to_string(rec.line) + ": "; };
      if (!ValidIdentifier(name)) {
        r_.reasons.push_back(where() + "\"" + AnsiString(name) + "\" is not a valid object name.");
      } else if (!objectNames_.insert(name).second) {
        // Seen before somewhere: a fault only when it was among the same owner's objects.
        for (size_t j = 0; j < i; ++j)
          if (counts(records[j]) && SameTextInvariant(records[j]->Name(), name)) {
            r_.reasons.push_back(where() + "an object named \"" + AnsiString(name) + "\" already exists.");
            break;
          }
      }
    }
    CheckObjectNames(rec.children, page);
  }
}

// Walks each item's action and optional image, then its sub-items. Menu actions are not in stored
// form, and an empty action is skipped by CheckAction.
void TChecker::CheckMenu(const std::vector<TMenuItemRecord>& items) {
  for (const auto& item : items) {
    TCheckPlace at;
    at.menuItem = item.name;
    at.action = "MENUACTION";
    CheckAction(item.action, false, at);
    if (!item.image.empty()) {
      at.action = "MENUIMAGE";
      CheckFileName(item.image, at, false);
    }
    CheckMenu(item.items);
  }
}

void TChecker::CheckPlugIns() {
  // Each plug-in entry is marked as named, so CheckUnusedEntries never needs to report it.
  for (LibRec& e : pkg_.Entries()) {
    if (e.Type != kEntryPlugIn && e.Type != kEntryPlugIn2) continue;
    named_.insert(&e);
    std::string head;
    // Reads at most the first 4096 bytes, looping over short reads; the read stops at end or on
    // error. When the entry cannot be opened, the classifier gets an empty head.
    if (auto reader = pkg_.OpenEntryReader(e)) {
      head.resize(4096);
      int64_t got = 0;
      while (got < static_cast<int64_t>(head.size())) {
        const int64_t n = reader->Read(head.data() + got, static_cast<int64_t>(head.size()) - got);
        if (n <= 0) break;
        got += n;
      }
      head.resize(static_cast<size_t>(got));
    }
    const TPlugInFileInfo info = ClassifyPlugInFile(head);
    TCheckPlace at;
    at.file = e.Name;
    AnsiString detail = info.description + (info.Loads() ? ": loads here" : ": cannot be loaded here");
    bool loads = info.Loads();
    // Safe mode overrides a plug-in that would load, and the detail says why.
    if (loads && opt_.safeMode) {
      detail = info.description + ": not loaded in safe mode";
      loads = false;
    }
    // A plug-in limits play only when it will not load here.
    TCheckFinding& f = Note(TCheckKind::PlugIn, e.Name, detail, at, !loads);
    f.loads = loads;
  }
}

// Must run after every other check, since it relies on named_ being complete.
void TChecker::CheckUnusedEntries() {
  // Entries the player uses by itself, whoever names them.
  if (LibRec* e = pkg_.FindEntry(pkg_.Header().SplashImage)) named_.insert(e);
  if (LibRec* e = pkg_.FindEntry(pkg_.Header().PreviewImage)) named_.insert(e);
  std::unordered_set<AnsiString, AnsiCaseHash, AnsiCaseEqual> seen;
  for (LibRec& e : pkg_.Entries()) {
    // Entries come in lookup order: a later one of the same name hides it.
    const bool shadowed = !seen.insert(e.Name).second;
    if (e.Type == kEntryPublication || e.Type == kEntryFont || e.Type == kEntryStartupFile ||
        e.Type == kEntryPlugIn || e.Type == kEntryPlugIn2)
      continue;
    // RUNTIME.PUB is always skipped, whatever its type.
    if (SameTextInvariant(e.Name, "RUNTIME.PUB")) continue;
    if (!shadowed && named_.count(&e)) continue;
    TCheckPlace at;
    at.file = e.Name;
    Note(TCheckKind::UnusedEntry, e.Name,
         shadowed ? "hidden by a later entry of the same name" : "nothing in the publication names it", at, false);
  }
}

// Collects page names, object names, subroutine labels and whether plug-ins exist before any
// action is checked, because the name and GoSub checks read them. Plug-ins and unused entries come
// last.
void TChecker::Run() {
  // Page 0 is left out of both the names and the page count.
  for (size_t i = 1; i < pub_.pages.size(); ++i) pageNames_.insert(pub_.pages[i].name);
  r_.pages = static_cast<int>(pub_.pages.size()) - 1;
  for (size_t i = 0; i < pub_.pages.size(); ++i) CheckObjectNames(pub_.pages[i].objects, static_cast<int>(i));
  for (const AnsiString& l : SplitActionLines(pub_.settings.subroutineAction)) {
    // A label is a line whose text starts with ':' after trimming; a lone ":" is not a label.
    std::string_view t = TrimView(LineWithoutLead(l));
    if (t.size() > 1 && t[0] == ':') subroutineLabels_.insert(AnsiString(t.substr(1)));
  }
  hasPlugIns_ = std::any_of(pkg_.Entries().begin(), pkg_.Entries().end(),
                            [](const LibRec& e) { return e.Type == kEntryPlugIn || e.Type == kEntryPlugIn2; });

  const TPublicationSettings& s = pub_.settings;
  const std::pair<const char*, const AnsiString*> actions[] = {
      {"STARTUPACTION", &s.startupAction},       {"SHUTDOWNACTION", &s.shutdownAction},
      {"ACTIVATEACTION", &s.activateAction},     {"DEACTIVATEACTION", &s.deactivateAction},
      {"PAGECHANGEACTION", &s.pageChangeAction}, {"SUBROUTINEACTION", &s.subroutineAction},
      {"RETURNACTION", &s.returnAction}};
  // The publication's own actions are not in stored form and are split on line breaks.
  for (const auto& [key, text] : actions) {
    TCheckPlace at;
    at.action = key;
    CheckAction(*text, false, at);
  }
  const std::pair<const char*, const AnsiString*> files[] = {
      {"SHAPEFILE", &s.shapeFile},         {"ALERTBOXIMAGE", &s.alertBoxImage}, {"MSGBOXIMAGE", &s.msgBoxImage},
      {"EXITBOXIMAGE", &s.exitBoxImage},   {"APPCURSOR", &s.appCursor},         {"HOTSPOTCURSOR", &s.hotspotCursor},
      {"DRAGCURSOR", &s.dragCursor},       {"BUSYCURSOR", &s.busyCursor},       {"HELPFILE", &s.helpFile}};
  for (const auto& [key, name] : files) {
    TCheckPlace at;
    at.action = key;
    CheckFileName(*name, at, false);
  }
  // Every page, page 0 included, has its actions, wallpaper and objects checked.
  for (size_t i = 0; i < pub_.pages.size(); ++i) {
    const TPageRecord& page = pub_.pages[i];
    const int index = static_cast<int>(i);
    TCheckPlace at = OnPage(index);
    at.action = "PGENTERACTION";
    CheckAction(page.enterAction, false, at);
    at.action = "PGEXITACTION";
    CheckAction(page.exitAction, false, at);
    if (!page.wallpaper.empty()) {
      at.action = "PAGEWALLPAPER";
      CheckFileName(page.wallpaper, at, false);
    }
    CheckObjects(page.objects, index);
  }
  CheckMenu(pub_.mainMenu.items);
  CheckMenu(pub_.trayMenu.items);
  // Function files named by Call, and those that name others, each once.
  for (size_t i = 0; i < functionsToCheck_.size(); ++i) {
    // The pair is copied out of the vector, because CheckFunctionFile can append to it and move
    // its elements.
    auto [entry, name] = functionsToCheck_[i];
    CheckFunctionFile(*entry, name);
  }
  CheckPlugIns();
  CheckUnusedEntries();
}

// Runs only when checking is over, since the checker's indices would not survive the reordering.
// The stable sort keeps ties in the order they were first noted.
void SortReport(TCheckReport& r) {
  std::stable_sort(r.commands.begin(), r.commands.end(),
                   [](const TCommandUse& a, const TCommandUse& b) { return AnsiUpper(a.name) < AnsiUpper(b.name); });
  std::stable_sort(r.findings.begin(), r.findings.end(), [](const TCheckFinding& a, const TCheckFinding& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    return AnsiUpper(a.name) < AnsiUpper(b.name);
  });
}

AnsiString ReasonOf(const TCheckFinding& f) {
  // The count is added only above 1: a count of 3 gives " (3 places)". Plug-in findings never show
  // a count.
  const AnsiString times = f.count > 1 ? " (" + std::to_string(f.count) + " places)" : AnsiString();
  switch (f.kind) {
    case TCheckKind::UnknownCommand: return "unknown command " + f.name + times;
    case TCheckKind::NotBuilt: return f.name + " is not built" + times;
    case TCheckKind::Limited: return f.name + " " + f.detail + times;
    case TCheckKind::MissingFile: return "missing file \"" + f.name + "\"" + times;
    case TCheckKind::MissingPage: return "no page \"" + f.name + "\"" + times;
    case TCheckKind::MissingObject: return "no object \"" + f.name + "\"" + times;
    case TCheckKind::BadAction:
      // A bad action names its first recorded place, if any place was kept.
      return f.name + (f.places.empty() ? AnsiString() : " (" + f.places[0].Text() + ")") + times;
    case TCheckKind::PlugIn: return "plug-in \"" + f.name + "\": " + f.detail;
    default: return f.name;
  }
}

}  // namespace

TCheckReport CheckPublication(const AnsiString& path, const TCheckOptions& options) {
  TCheckReport r;
  r.file = path;
  TPackage pkg;
  AnsiString why;
  // The reason the first attempt failed is kept for the message. The second attempt, made in the
  // short directory form, only decides whether the package opens.
  int rc = pkg.OpenPackage(path, false, &why);
  // A package made for a chained load stores the short directory form.
  if (rc != kPackageOpen) {
    AnsiString whyShort;
    rc = pkg.OpenPackage(path, true, &whyShort);
  }
  if (rc != kPackageOpen) {
    r.readable = false;
    r.verdict = TCheckVerdict::Fails;
    // An unreadable package ends here with no findings; CheckExitStatus maps it to 3.
    r.readError = Msg(236) + "\r\r" + ErrorText(kPackageUnusable) + (why.empty() ? AnsiString() : " (" + why + ")");
    r.reasons.push_back(r.readError);
    return r;
  }
  // The code page is applied before loading, so that the publication's texts are read in it; the
  // report records the code page actually chosen.
  ApplyCodePage(ChooseCodePageOfPackage(pkg, options.codePage));
  r.codePage = PublicationCodePage();
  TPublication pub;
  TLoadOptions lo;
  lo.publicationKind = pkg.Header().PublicationKind;
  AnsiString error;
  const bool loaded = LoadPublication(pkg, pub, lo, error);
  // A load failure keeps readable true, so the verdict is Fails and the exit status is 2, not 3.
  if (!loaded) {
    r.reasons.push_back(Msg(236) + "\r\r" + ErrorText(kPackageUnusable) +
                        (error.empty() ? AnsiString() : " (" + error + ")"));
  }
  TChecker checker(r, options, pkg, pub);
  // The checker runs only on a publication that loaded; otherwise the report holds just the
  // reason.
  if (loaded) checker.Run();
  pkg.ClosePackage(false);
  SortReport(r);
  // Any reason at this point (a failed load or a bad object name) makes the verdict Fails, and the
  // limits are not listed.
  if (!r.reasons.empty()) {
    r.verdict = TCheckVerdict::Fails;
    return r;
  }
  // The verdict lists every limit up to a bound; the findings hold them all.
  constexpr size_t kMaxReasons = 100;
  size_t limits = 0;
  for (const auto& f : r.findings)
    if (f.limitsPlay && ++limits <= kMaxReasons) r.reasons.push_back(ReasonOf(f));
  if (limits > kMaxReasons) r.reasons.push_back("and " + std::to_string(limits - kMaxReasons) + " more (see the findings)");
  // Full only when no finding limits play; findings with limitsPlay false never count against it.
  r.verdict = r.reasons.empty() ? TCheckVerdict::Full : TCheckVerdict::Limited;
  return r;
}

// The status is 3 for an unreadable package, 0 for Full, 1 for Limited and 2 for Fails.
int CheckExitStatus(const TCheckReport& r) {
  if (!r.readable) return 3;
  switch (r.verdict) {
    case TCheckVerdict::Full: return 0;
    case TCheckVerdict::Limited: return 1;
    case TCheckVerdict::Fails: return 2;
  }
  // Reached only for a verdict value outside the enum's three cases.
  return 2;
}

}  // namespace vl
