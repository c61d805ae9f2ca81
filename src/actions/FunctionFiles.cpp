/*
 * Loads function files from the open package or from disk and splits each into a language,
 * parameter declarations and body lines. It also hands out the script engine that runs files in
 * languages other than the action language. TFunctionLoader keeps the last file it read, so asking
 * again for the same name, in any letter case, does not read it again. ScriptEngines asks a load
 * hook for an engine when none is set. Until SetScriptEngine supplies one, a fallback answers
 * every run with an error text.
 */
#include "actions/FunctionFiles.h"

#include <sstream>

#include "actions/ArgPrep.h"
#include "actions/CommandApi.h"
#include "actions/Vars.h"
#include "runtime/Global.h"
#include "runtime/LoadHook.h"
#include "runtime/MachineFiles.h"
#include "runtime/NativePath.h"
#include "runtime/Package.h"

namespace vl {
namespace {

// A function file is a short text; anything far larger is not one.
constexpr int64_t kMaxFunctionFile = 16 << 20;

// Splits on \r, \n or \r\n. A final line break adds no empty line, while two breaks in a row give
// one: a\r\nb\n gives a and b, a\n\nb gives a, an empty line and b.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    pos = end + 1;
  }
  return lines;
}

// Matches the kind name ignoring case; an empty or unknown name means text.
uint8_t KindFromName(std::string_view name) {
  static const struct {
    const char* name;
    uint8_t kind;
  } kKinds[] = {{"Number", ArgNumber}, {"Mixed", ArgValue}, {"FileName", ArgFileName},
                {"Variable", ArgVariable}, {"DataFile", ArgDataFile}};
  for (const auto& k : kKinds)
    if (SameTextInvariant(name, k.name)) return k.kind;
  return ArgText;
}

bool ReadDiskFile(const AnsiString& name, std::string& out) {
  auto& env = VarsEnv();
  // The environment's host path mapping is used when set, otherwise NativePath; an empty path
  // means the file cannot be read.
  const std::string path = env.hostPath ? env.hostPath(name) : NativePath(name);
  if (path.empty()) return false;
  // Only a 0 result from ReadWhole counts as a read; the size cap keeps very large files from
  // being taken as function files.
  return MachineFiles().ReadWhole(path, out, kMaxFunctionFile) == 0;
}

class NoScriptEngine : public ScriptEngine {
 public:
  // Runs nothing: every call fails with the message naming the missing engine.
  ScriptOutcome Run(const ScriptCall& call) override {
    ScriptOutcome o;
    o.ok = false;
    o.description = NoScriptEngineMessage(call.language);
    return o;
  }
  bool Runs(std::string_view) const override { return false; }
};

// Set by SetScriptEngine; while it is null, ScriptEngines returns the fallback.
ScriptEngine* gEngine = nullptr;

}  // namespace

// Clearing fileName_ makes the next LoadFunction read the file again.
void TFunctionLoader::Reset() {
  fileName_.clear();
  language_ = "Vellion";
  paramNames_.clear();
  paramKinds_.clear();
  lines_.clear();
}

// Leaves fileName_ alone; LoadFunction sets it after parsing.
void TFunctionLoader::Parse(std::string_view text) {
  language_ = "Vellion";
  paramNames_.clear();
  paramKinds_.clear();
  lines_.clear();
  const std::vector<std::string_view> lines = SplitLines(text);
  size_t bodyStart = 0;
  // Without the {Vellion Function} first line, the whole text, that line included, is body.
  if (!lines.empty() && SameTextInvariant(TrimView(lines[0]), "{Vellion Function}")) {
    // Header lines up to the first whose value is {End}; without one the
    // whole file is header.
    bodyStart = lines.size();
    for (size_t i = 1; i < lines.size(); ++i) {
      std::string_view l = lines[i];
      std::string_view key, value;
      const size_t eq = l.find('=');
      // A line without = has an empty key, so it can only end the header.
      if (eq == std::string_view::npos) {
        value = TrimView(l);
      } else {
        key = TrimView(l.substr(0, eq));
        value = TrimView(l.substr(eq + 1));
      }
      // Checked before the key, so even Language = {End} ends the header.
      if (SameTextInvariant(value, "{End}")) {
        bodyStart = i + 1;
        break;
      }
      if (SameTextInvariant(key, "Language")) {
        language_ = AnsiString(value);
      } else if (SameTextInvariant(key, "Param") && paramNames_.size() < kMaxFunctionParams) {
        paramNames_.push_back(AnsiString(TrimView(FieldOf(value, 1))));
        paramKinds_.push_back(KindFromName(TrimView(FieldOf(value, 2))));
      }
    }
  }
  for (size_t i = bodyStart; i < lines.size(); ++i) lines_.emplace_back(lines[i]);
}

bool TFunctionLoader::LoadFunction(std::string_view fileName) {
  // Same name as the last successful load, ignoring case: nothing is read again.
  if (!fileName_.empty() && SameTextInvariant(fileName, fileName_)) return true;
  // Resetting before the read means a failed load leaves an empty loader with no name, and the
  // next call tries again.
  Reset();
  if (fileName.empty()) return false;
  std::string data;
  TPackage& pkg = ThePackage();
  bool read = false;
  // A package entry is chosen over a disk file; when the entry exists but fails to load, the disk
  // is not tried.
  if (pkg.IsOpen() && pkg.FindEntry(fileName)) {
    read = pkg.LoadEntryToMemory(fileName, data) == kLoadOk;
  } else {
    AnsiString name(fileName);
    // In a test run a name without a drive is the authoring tool's
    // functions folder's.
    if (VarsEnv().runMode != 0 && !HasDrive(name) && name[0] != '\\' && name[0] != '/' && pkg.IsOpen() &&
        !pkg.Header().FunctionFileFolder.empty()) {
      AnsiString folder = pkg.Header().FunctionFileFolder;
      if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
      name = folder + name;
    }
    read = ReadDiskFile(name, data);
  }
  if (!read) return false;
  // reads_ counts only actual reads, not repeated requests served from the kept file.
  ++reads_;
  Parse(data);
  fileName_ = AnsiString(fileName);
  return true;
}

// Joins the body lines with \r\n, with no break after the last line.
AnsiString TFunctionLoader::Body() const {
  AnsiString body;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i) body += "\r\n";
    body += lines_[i];
  }
  return body;
}

bool TFunctionLoader::IsActionLanguage() const { return SameTextInvariant(language_, "Vellion"); }

TFunctionLoader& FunctionLoader() {
  static TFunctionLoader loader;
  return loader;
}

TLoadHook& EngineLoader() {
  static TLoadHook hook;
  return hook;
}

ScriptEngine& ScriptEngines() {
  static NoScriptEngine fallback;
  // The engine loads when it is first asked for.
  if (!gEngine) EngineLoader().RunOnce();
  return gEngine ? *gEngine : fallback;
}

void SetScriptEngine(ScriptEngine* engine) { gEngine = engine; }
void SetScriptEngineLoader(std::function<void()> loader) { EngineLoader().Set(std::move(loader)); }

bool IsJavaScriptLanguage(std::string_view language) {
  return SameTextInvariant(language, "JScript") || SameTextInvariant(language, "JavaScript");
}

// VBScript gets its own wording; any other language is named in the general message.
AnsiString NoScriptEngineMessage(std::string_view language) {
  if (SameTextInvariant(language, "VBScript"))
    return "VBScript function files cannot run on this player: it has no VBScript engine.";
  return AnsiString(language) + " function files cannot run on this player: it has no engine for that language.";
}

ScriptRunLimits& RunLimitsForScripts() {
  static ScriptRunLimits limits;
  return limits;
}

}  // namespace vl
