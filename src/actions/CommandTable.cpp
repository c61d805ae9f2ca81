/*
 * Builds the built-in command rows at compile time from actions/Commands.def and checks them with
 * static_asserts, keeps process-wide handler slots that static binders fill before main, and holds
 * the live table of command groups. CommandTable() builds the built-in group first, so it is
 * always groups_.front(), and plug-in groups follow. Name lookups go through an index rebuilt
 * lazily whenever a group, record or hidden mark changes. gLiveTable lets a binding made after the
 * table exists reach its records; earlier bindings are read when each record is registered.
 */
#include "actions/CommandTable.h"

#include <string>

#include "actions/ActionText.h"
#include "runtime/Global.h"

namespace vl {
namespace {

// The short names the rows of actions/Commands.def are written with.
namespace rowwords {
// Short names so the rows of actions/Commands.def can name kinds, flags and families without
// prefixes.
constexpr ArgKind Text = ArgText, Caption = ArgCaption, Number = ArgNumber, Value = ArgValue,
                  FileName = ArgFileName, Variable = ArgVariable, DataFile = ArgDataFile, Object = ArgObject,
                  MenuItem = ArgMenuItem, PlugInFile = ArgPlugInFile;
constexpr uint16_t None = 0, OwnArgs = CmdOwnArgs, PageChange = CmdPageChange, NoBrowser = CmdNoBrowser,
                   SafeRefused = CmdSafeRefused, SafeConfined = CmdSafeConfined, X11 = CmdNeedsX11,
                   Web = CmdNeedsWeb, Flash = CmdNeedsFlash, Sound = CmdNeedsSound;
constexpr TCommandFamily Actions = TCommandFamily::Actions, Pages = TCommandFamily::Pages,
                         Objects = TCommandFamily::Objects, Media = TCommandFamily::Media,
                         Windows = TCommandFamily::Windows, Services = TCommandFamily::Services;

// A row writes its kinds in parentheses, and VL_KINDS turns "(Text, Number)" into the brace list
// "{Text, Number}" that initialises CommandRow::kinds.
#define VL_KINDS(...) {__VA_ARGS__}
#define VL_COMMAND(name, id, family, minArgs, maxArgs, flags, kinds) \
  CommandRow{#name, id, family, minArgs, maxArgs, static_cast<uint16_t>(flags), VL_KINDS kinds},
constexpr CommandRow kRows[] = {
#include "actions/Commands.def"
};
#undef VL_KINDS

// Each row's kinds fill its count exactly, and no more than kMaxArgs.
constexpr bool KindsMatchCounts() {
  for (const CommandRow& r : kRows) {
    if (r.minArgs > r.maxArgs || r.maxArgs > kMaxArgs) return false;
    // A row's unlisted kinds are zero, that is ArgNone, so a row with maxArgs 2 passes with two
    // kinds and fails with one or three.
    for (int i = 0; i < kMaxArgs; ++i)
      if ((r.kinds[i] != ArgNone) != (i < r.maxArgs)) return false;
  }
  return true;
}
static_assert(KindsMatchCounts(), "a row's argument kinds do not match its maximum");
}  // namespace rowwords

using rowwords::kRows;

// With 201 rows, unique ids in 1..202 and id 32 refused, every id in that range except 32 has a
// row.
static_assert(std::size(kRows) == 201);

constexpr int32_t kMaxBuiltinId = 202;

// Row index + 1 by id (0: no row), checked for unique ids in range.
struct RowIndex {
  // Holds row index + 1, so 0 marks an id without a row; a duplicate id keeps the slot of its
  // first row.
  int16_t slot[kMaxBuiltinId + 1] = {};
  bool ok = true;
  // Runs at compile time; a bad id clears ok instead of failing, and the static_assert below
  // rejects the build.
  constexpr RowIndex() {
    for (size_t i = 0; i < std::size(kRows); ++i) {
      const int32_t id = kRows[i].id;
      if (id < 1 || id > kMaxBuiltinId || id == 32 || slot[id] != 0) ok = false;
      else slot[id] = static_cast<int16_t>(i + 1);
    }
  }
};
constexpr RowIndex kRowIndex;
static_assert(kRowIndex.ok, "a row's id is out of range or used twice");

CommandHandler* HandlerSlots() {
  // Filled by static binders before main runs, so it must not depend on the
  // order in which files are initialised.
  static CommandHandler slots[kMaxBuiltinId + 1] = {};
  return slots;
}

// The file that bound each id, used to report a second file binding the same id and by
// HandlerFile.
const char** HandlerFiles() {
  static const char* files[kMaxBuiltinId + 1] = {};
  return files;
}

std::vector<std::string>& BindingProblems() {
  static std::vector<std::string> problems;
  return problems;
}

// The bounds check comes before the slot is read, so ids out of range, 32 and ids without rows are
// all false.
bool IsBuiltinId(int32_t id) { return id >= 1 && id <= kMaxBuiltinId && kRowIndex.slot[id] != 0; }

// `file` as the compiler names it, from its folder under src/ on.
const char* FromSrc(const char* file) {
  std::string_view f(file);
  // "src/actions/x.cpp" becomes "actions/x.cpp" and "/build/src/actions/x.cpp" also
  // "actions/x.cpp"; the result points into `file`, which must outlive it.
  if (f.rfind("src/", 0) == 0) return file + 4;
  const size_t at = f.rfind("/src/");
  return at == std::string_view::npos ? file : file + at + 5;
}

// Set by the first CommandTable() call and cleared by the table's destructor, so BindCommand
// updates only a table that still exists.
TCommandTable* gLiveTable = nullptr;

}  // namespace

bool BindCommand(int32_t id, CommandHandler handler) {
  // A binding made before the table is built lands only in the slots, and RegisterCommand picks it
  // up through BoundHandler.
  if (!IsBuiltinId(id)) return false;
  HandlerSlots()[id] = handler;
  if (gLiveTable) gLiveTable->UpdateHandler(id, handler);
  return true;
}

CommandHandler BoundHandler(int32_t id) { return IsBuiltinId(id) ? HandlerSlots()[id] : nullptr; }

void BindCommandFrom(int32_t id, CommandHandler handler, const char* file) {
  file = FromSrc(file);
  // An id without a row is recorded as a problem and nothing is bound.
  if (!IsBuiltinId(id)) {
    BindingProblems().push_back(std::string(file) + " binds id " + std::to_string(id) + ", which has no row");
    return;
  }
  const char*& owner = HandlerFiles()[id];
  // A second file binding the id is recorded, yet its handler still replaces the first; the same
  // file binding twice is not a problem.
  if (owner && std::string_view(owner) != file)
    BindingProblems().push_back(std::string(file) + " binds " + CommandRowOf(id)->name + ", bound already by " +
                                owner);
  owner = file;
  BindCommand(id, handler);
}

const char* HandlerFile(int32_t id) {
  const char* f = IsBuiltinId(id) ? HandlerFiles()[id] : nullptr;
  return f ? f : "";
}

const std::vector<std::string>& CommandBindingProblems() { return BindingProblems(); }

std::span<const CommandRow> CommandRows() { return kRows; }

// The slot holds index + 1, hence the - 1.
const CommandRow* CommandRowOf(int32_t id) { return IsBuiltinId(id) ? &kRows[kRowIndex.slot[id] - 1] : nullptr; }

// Ids come in the row order of Commands.def, whatever the live table holds.
std::vector<int32_t> CommandsWith(CommandFlag flag) {
  std::vector<int32_t> ids;
  for (const CommandRow& r : kRows)
    if (r.Has(flag)) ids.push_back(r.id);
  return ids;
}

const char* FamilyFolder(TCommandFamily family) {
  switch (family) {
    case TCommandFamily::Actions: return "actions";
    case TCommandFamily::Pages: return "pages";
    case TCommandFamily::Objects: return "objects";
    case TCommandFamily::Media: return "media";
    case TCommandFamily::Windows: return "windows";
    case TCommandFamily::Services: return "services";
  }
  // Reached only for a value outside the enum's named families.
  return "";
}

const char* BuiltinOwner(int32_t id) {
  const CommandRow* r = CommandRowOf(id);
  return r ? FamilyFolder(r->family) : "";
}

TCommandTable::TCommandTable() = default;

// Groups are freed first so plug-in onFree callbacks run; clearing gLiveTable stops later bindings
// from touching the destroyed table.
TCommandTable::~TCommandTable() {
  FreeAllGroups();
  if (gLiveTable == this) gLiveTable = nullptr;
}

// Each onFree runs before groups_ is cleared, while its group still exists; every change to the
// table also increments version_ and marks the index stale.
void TCommandTable::FreeAllGroups() {
  for (auto& g : groups_)
    if (g->onFree) g->onFree(*g);
  groups_.clear();
  index_.clear();
  indexStale_ = true;
  ++version_;
}

void TCommandTable::BuildBuiltinTable() {
  // Freeing first puts the built-in group at groups_.front(), which UpdateHandler and FindBuiltin
  // rely on.
  FreeAllGroups();
  ActionGroup& g = CreateGroup("_VLK", "", nullptr, 0);
  for (const CommandRow& row : kRows) {
    uint8_t kinds[kMaxArgs];
    for (int i = 0; i < kMaxArgs; ++i) kinds[i] = row.kinds[i];
    RegisterCommand(g, row.id, row.name, kinds, row.minArgs, row.maxArgs);
  }
}

ActionGroup& TCommandTable::CreateGroup(std::string_view name, std::string_view fileName, void* module,
                                        uint8_t kind) {
  // Each group sits behind its own pointer, so its address, which the index keeps, stays fixed as
  // groups_ grows.
  auto g = std::make_unique<ActionGroup>();
  g->name = AnsiString(name);
  g->fileName = AnsiString(fileName);
  g->module = module;
  g->kind = kind;
  groups_.push_back(std::move(g));
  indexStale_ = true;
  ++version_;
  return *groups_.back();
}

ActionRecord& TCommandTable::RegisterCommand(ActionGroup& group, int32_t id, std::string_view name,
                                             const uint8_t* kinds, int minArgs, int maxArgs) {
  ActionRecord& r = group.records.emplace_back();
  for (char c : name)
    if (c != ' ') r.name.push_back(c);
  r.id = id;
  // Counts are clamped rather than refused: minArgs 5 with maxArgs 3 ends as 3 and 3, and maxArgs
  // 12 as 10.
  if (maxArgs < 0) maxArgs = 0;
  if (maxArgs > kMaxArgs) maxArgs = kMaxArgs;
  if (minArgs < 0) minArgs = 0;
  if (minArgs > maxArgs) minArgs = maxArgs;
  r.minArgs = static_cast<uint8_t>(minArgs);
  r.maxArgs = static_cast<uint8_t>(maxArgs);
  // A missing kinds array or an unknown kind leaves ArgNone.
  for (int i = 0; i < maxArgs; ++i) r.kinds[i] = (kinds && kinds[i] <= ArgPlugInFile) ? kinds[i] : uint8_t{ArgNone};
  r.hidden = false;
  // Only the built-in group takes bound handlers and row flags; plug-in records keep a null
  // handler and no flags.
  if (group.kind == 0) {
    r.handler = BoundHandler(id);
    const CommandRow* row = CommandRowOf(id);
    r.flags = row ? row->flags : 0;
    r.preparesOwnArgs = r.Has(CmdOwnArgs);
  }
  indexStale_ = true;
  ++version_;
  return r;
}

void TCommandTable::RegisterEffect(ActionGroup& group, int32_t number, std::string_view name) {
  group.effects.push_back(EffectEntry{AnsiString(name), number});
}

void TCommandTable::SetHidden(ActionRecord& rec, bool hidden) {
  rec.hidden = hidden;
  indexStale_ = true;
  ++version_;
}

void TCommandTable::UpdateHandler(int32_t id, CommandHandler handler) {
  // Only a built-in group at the front is updated, and every record with the id gets the handler.
  if (groups_.empty() || groups_.front()->kind != 0) return;
  for (auto& r : groups_.front()->records)
    if (r.id == id) r.handler = handler;
}

void TCommandTable::Reindex() {
  index_.clear();
  for (const auto& g : groups_)
    for (const auto& r : g->records)
      if (!r.hidden) index_.try_emplace(r.name, Hit{g.get(), &r});  // the first one wins
  indexStale_ = false;
}

const ActionRecord* TCommandTable::FindCommand(std::string_view word, const ActionGroup** group) {
  // The index is rebuilt only here, on the first lookup after a change.
  if (indexStale_) Reindex();
  auto it = index_.find(AnsiString(word));
  if (it == index_.end()) return nullptr;
  if (group) *group = it->second.group;
  return it->second.record;
}

ActionGroup* TCommandTable::FindGroupByName(std::string_view name) {
  for (auto& g : groups_)
    if (SameTextInvariant(g->name, name)) return g.get();
  return nullptr;
}

ActionGroup* TCommandTable::FindGroupByFileName(std::string_view fileName) {
  for (auto& g : groups_)
    if (SameTextInvariant(g->fileName, fileName)) return g.get();
  return nullptr;
}

const ActionRecord* TCommandTable::FindBuiltin(int32_t id) const {
  if (groups_.empty() || groups_.front()->kind != 0) return nullptr;
  // Unlike FindCommand, this searches by id and also finds hidden records.
  for (const auto& r : groups_.front()->records)
    if (r.id == id) return &r;
  return nullptr;
}

std::vector<AnsiString> TCommandTable::KeywordList() const {
  // Block words come first, then the names of every group's unhidden records in table order,
  // duplicates kept.
  std::vector<AnsiString> out(std::begin(kBlockWordNames), std::end(kBlockWordNames));
  for (const auto& g : groups_)
    for (const auto& r : g->records)
      if (!r.hidden) out.push_back(r.name);
  return out;
}

TCommandTable& CommandTable() {
  static TCommandTable table;
  // gLiveTable is set before building, so a binding that reaches BindCommand later also updates
  // the records built here.
  if (!gLiveTable) {
    gLiveTable = &table;
    table.BuildBuiltinTable();
  }
  return table;
}

}  // namespace vl
