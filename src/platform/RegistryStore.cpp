/*
 * Keeps a Windows-style registry as a text file: a header line, then "[ROOT\Key]" sections whose
 * lines are "name"=data or @=data. Every query first calls Refresh, which rereads the file only
 * when its inode, nanosecond mtime or size differs from what was loaded, or when a failed save set
 * stale_. Every change edits the in-memory map keys_ and then rewrites the whole file atomically
 * through Save. Keys are mapped by their upper-cased full path, root name included, so lookups
 * ignore case while listings keep the first spelling. A file that parsed badly is copied once to
 * ".damaged" before it is first overwritten.
 */
#include "platform/RegistryStore.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>

#include "runtime/AtomicFile.h"
#include "runtime/Global.h"
#include "runtime/Machine.h"

namespace vl {
namespace {

// Indexed by RegRoot's numeric value; RootFromName and RootName both loop over exactly these seven
// in this order.
const char* const kRootNames[] = {"HKEY_CLASSES_ROOT",   "HKEY_CURRENT_USER",     "HKEY_LOCAL_MACHINE", "HKEY_USERS",
                                  "HKEY_CURRENT_CONFIG", "HKEY_PERFORMANCE_DATA", "HKEY_DYN_DATA"};
// Must be the first line; any other first line marks the file damaged, but the rest is still read.
constexpr char kHeader[] = "VLREGISTRY 1";

// "A\\B\" -> "A\B": empty components are dropped.
AnsiString NormalKey(std::string_view key) {
  AnsiString out, part;
  size_t pos = 0;
  while (NextField(key, pos, '\\', false, part)) {
    if (part.empty()) continue;
    // The separator goes only between kept parts, so a key made only of backslashes normalizes to
    // empty, which callers treat as the root itself.
    if (!out.empty()) out.push_back('\\');
    out += part;
  }
  return out;
}

// Gives e.g. "HKEY_CURRENT_USER\A\B"; an empty key yields just the root name.
AnsiString FullKey(RegRoot root, std::string_view key) {
  AnsiString k = NormalKey(key);
  AnsiString full = RootName(root);
  if (!k.empty()) full += "\\" + k;
  return full;
}

const char kHex[] = "0123456789ABCDEF";

// Returns -1 for a non-hex character, which every caller turns into a failed parse.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Value names and strings: \xHH for anything that is not plain printable
// ASCII, for "\" and for the quote.
void EscapeQuoted(std::string_view s, std::string& out) {
  out.push_back('"');
  for (unsigned char c : s) {
    // A byte 0xE9 becomes \xE9 and a quote becomes \x22, so the quoted text never holds a raw
    // quote and UnescapeQuoted can stop at the first one.
    if (c < 0x20 || c >= 0x7F || c == '\\' || c == '"') {
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
}

// Reads a quoted text at `pos`; moves `pos` past the closing quote.
bool UnescapeQuoted(std::string_view line, size_t& pos, AnsiString& out) {
  out.clear();
  if (pos >= line.size() || line[pos] != '"') return false;
  for (size_t i = pos + 1; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      pos = i + 1;
      return true;
    }
    if (c == '\\') {
      // A backslash must be followed by x, two hex digits and at least one more character (the
      // closing quote), or the whole line fails.
      if (i + 3 >= line.size() || line[i + 1] != 'x') return false;
      int h = HexDigit(line[i + 2]), l = HexDigit(line[i + 3]);
      if (h < 0 || l < 0) return false;
      out.push_back(static_cast<char>(h * 16 + l));
      i += 3;
    } else {
      out.push_back(c);
    }
  }
  // No closing quote was found: a failure, and pos is left unchanged.
  return false;
}

// Key paths keep "\" as it is; other special bytes become %HH.
std::string EscapeKey(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    // '%' is escaped so UnescapeKey cannot mistake it for an escape; a tab, for example, becomes
    // %09.
    if (c < 0x20 || c >= 0x7F || c == '%' || c == '[' || c == ']') {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

bool UnescapeKey(std::string_view s, AnsiString& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out.push_back(s[i]);
      continue;
    }
    // A '%' needs two characters after it, so a "%4" at the end fails.
    if (i + 2 >= s.size()) return false;
    int h = HexDigit(s[i + 1]), l = HexDigit(s[i + 2]);
    if (h < 0 || l < 0) return false;
    out.push_back(static_cast<char>(h * 16 + l));
    i += 2;
  }
  return true;
}

// Each comma-separated field must be exactly two hex digits after trimming; a blank list gives no
// bytes.
bool ParseHexBytes(std::string_view s, AnsiString& out) {
  out.clear();
  s = TrimView(s);
  if (s.empty()) return true;
  size_t pos = 0;
  AnsiString part;
  while (NextField(s, pos, ',', false, part)) {
    std::string_view p = TrimView(part);
    if (p.size() != 2) return false;
    int h = HexDigit(p[0]), l = HexDigit(p[1]);
    if (h < 0 || l < 0) return false;
    out.push_back(static_cast<char>(h * 16 + l));
  }
  return true;
}

// Reads the forms FormatData writes: sz: and expand: with a quoted text followed by nothing but
// blanks, dword: with a strict signed decimal, hex: with bytes as binary, and hex(N): with bytes
// under any non-negative type number N.
bool ParseData(std::string_view s, RegValue& v) {
  auto take = [&](std::string_view p) {
    if (s.substr(0, p.size()) != p) return false;
    s.remove_prefix(p.size());
    return true;
  };
  bool plain = take("sz:");
  if (plain || take("expand:")) {
    v.type = plain ? kRegString : kRegExpandString;
    size_t pos = 0;
    return UnescapeQuoted(s, pos, v.data) && TrimView(s.substr(pos)).empty();
  }
  if (take("dword:")) {
    int32_t n = 0;
    if (!StrToIntStrict(TrimView(s), n)) return false;
    // Integer rebuilds the four little-endian bytes, so "dword:-1" stores FF FF FF FF.
    v = RegValue::Integer(n);
    return true;
  }
  if (take("hex:")) {
    v.type = kRegBinary;
    return ParseHexBytes(s, v.data);
  }
  if (take("hex(")) {
    size_t close = s.find("):");
    int32_t t = 0;
    if (close == std::string_view::npos || !StrToIntStrict(s.substr(0, close), t) || t < 0) return false;
    v.type = static_cast<uint32_t>(t);
    return ParseHexBytes(s.substr(close + 2), v.data);
  }
  return false;
}

void FormatData(const RegValue& v, std::string& out) {
  if (v.type == kRegString || v.type == kRegExpandString) {
    out += v.type == kRegString ? "sz:" : "expand:";
    EscapeQuoted(v.data, out);
    return;
  }
  // An integer whose data is not exactly four bytes falls through to the hex(N): form, which
  // writes its bytes as they are instead of as a number.
  if (v.type == kRegInteger && v.data.size() == 4) {
    out += "dword:" + std::to_string(v.AsInteger());
    return;
  }
  out += v.type == kRegBinary ? std::string("hex:") : "hex(" + std::to_string(v.type) + "):";
  for (size_t i = 0; i < v.data.size(); ++i) {
    if (i) out.push_back(',');
    unsigned char c = static_cast<unsigned char>(v.data[i]);
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
}

// Identifies the version of the file that keys_ was loaded from; -1 in every field means the file
// did not exist.
struct FileStamp {
  int64_t ino = -1, mtimeNs = -1, size = -1;
  bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
  // Seconds and nanoseconds are combined into one count, so two writes within the same second
  // still differ where the file system keeps nanoseconds.
  return {static_cast<int64_t>(st.st_ino), static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
          static_cast<int64_t>(st.st_size)};
}

}  // namespace

// An unknown name falls back to CurrentUser instead of failing; Parse checks the root name itself
// before relying on this.
RegRoot RootFromName(std::string_view name) {
  name = TrimView(name);
  for (int i = 0; i < 7; ++i)
    if (SameTextInvariant(name, kRootNames[i])) return static_cast<RegRoot>(i);
  return RegRoot::CurrentUser;
}

const char* RootName(RegRoot root) {
  int i = static_cast<int>(root);
  // A root out of range is named HKEY_CURRENT_USER, the same fallback RootFromName uses.
  return i >= 0 && i < 7 ? kRootNames[i] : kRootNames[1];
}

RegValue RegValue::Integer(int32_t n) {
  uint32_t u = static_cast<uint32_t>(n);
  AnsiString d(4, '\0');
  // Little-endian: 258 becomes the bytes 02 01 00 00.
  for (int i = 0; i < 4; ++i) d[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
  return {kRegInteger, d};
}

int32_t RegValue::AsInteger() const {
  uint32_t u = 0;
  // Missing bytes of shorter data count as zero high bytes; empty data gives 0.
  for (size_t i = 0; i < 4 && i < data.size(); ++i) u |= static_cast<uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
  return static_cast<int32_t>(u);
}

RegPath SplitValuePath(std::string_view text) {
  RegPath p;
  // With no backslash, the whole text is the value name and p's root and key stay as initialized.
  // Otherwise the first part is the root, the last part the value and the middle the key:
  // "HKEY_LOCAL_MACHINE\Soft\Ver" gives key "Soft" and value "Ver".
  size_t first = text.find('\\');
  if (first == std::string_view::npos) {
    p.value.assign(text);
    return p;
  }
  p.root = RootFromName(text.substr(0, first));
  std::string_view rest = text.substr(first + 1);
  size_t last = rest.rfind('\\');
  if (last == std::string_view::npos) {
    p.value.assign(rest);
  } else {
    p.key = NormalKey(rest.substr(0, last));
    p.value.assign(rest.substr(last + 1));
  }
  return p;
}

RegistryStore::RegistryStore(QString filePath) : path_(std::move(filePath)) {}

QString RegistryStore::DefaultFilePath() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  // XDG_CONFIG_HOME counts only when it is an absolute path, as the XDG base directory rules
  // require; otherwise ~/.config is used.
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/vellion/registry");
}

void RegistryStore::Refresh() {
  if (path_.isEmpty()) return;  // in memory: what it holds is all there is
  FileStamp now = StampOf(path_);
  // Save records the stamp of the file it wrote, so the store's own writes cause no reread; only
  // another writer or stale_ does.
  if (!stale_ && now.ino == loadedIno_ && now.mtimeNs == loadedMtime_ && now.size == loadedSize_) return;
  loadedIno_ = now.ino;
  loadedMtime_ = now.mtimeNs;
  loadedSize_ = now.size;
  stale_ = false;
  // A reload replaces everything in memory, so keys deleted from the file also disappear here.
  keys_.clear();
  damaged_ = false;
  if (now.size < 0) return;  // no file yet: an empty registry
  // An oversized file is left unread and treated as damaged; the next Save copies it to .damaged
  // before replacing it.
  if (now.size > kMaxFileBytes) {
    damaged_ = true;
    return;
  }
  QFile f(path_);
  if (!f.open(QIODevice::ReadOnly)) {
    // Unreadable now; try again next time rather than rewriting it empty.
    stale_ = true;
    damaged_ = true;
    return;
  }
  // Reads at most the size checked above; a failed parse still keeps every line that could be
  // read.
  damaged_ = !Parse(f.read(kMaxFileBytes));
}

bool RegistryStore::Parse(const QByteArray& bytes) {
  std::string_view text(bytes.constData(), static_cast<size_t>(bytes.size()));
  bool ok = true;
  Key* current = nullptr;
  size_t pos = 0;
  AnsiString line;
  bool first = true;
  while (NextField(text, pos, '\n', false, line)) {
    std::string_view l = TrimRightView(line);
    if (first) {
      first = false;
      if (l == kHeader) continue;
      ok = false;  // read what can be read all the same
    }
    // Blank and '#' lines are skipped and never written back by Save, so they vanish at the next
    // change.
    if (l.empty() || l[0] == '#') continue;
    if (l.front() == '[' && l.back() == ']') {
      AnsiString name;
      if (!UnescapeKey(l.substr(1, l.size() - 2), name)) {
        ok = false;
        // After a bad header, current is null, so the values below it are rejected instead of
        // landing in the previous key.
        current = nullptr;
        continue;
      }
      size_t slash = name.find('\\');
      std::string_view rootText = std::string_view(name).substr(0, slash);
      bool knownRoot = false;
      for (const char* r : kRootNames) knownRoot |= SameTextInvariant(rootText, r);
      if (!knownRoot) {
        ok = false;
        current = nullptr;
        continue;
      }
      // Ensure also creates every parent key, so a lone "[HKEY_CURRENT_USER\A\B]" makes A listable
      // too; a header without a backslash names the root itself.
      current = &Ensure(RootFromName(rootText), slash == AnsiString::npos ? std::string_view() : std::string_view(name).substr(slash + 1));
      continue;
    }
    AnsiString valueName;
    size_t p = 0;
    // @= is the unnamed value with an empty name; p = 1 points at its '=', so both forms continue
    // at p + 1.
    if (l.substr(0, 2) == "@=") {
      p = 1;
    } else if (!UnescapeQuoted(l, p, valueName) || p >= l.size() || l[p] != '=') {
      ok = false;
      continue;
    }
    RegValue v;
    // A value line before any valid header, with unreadable data, or above kMaxValueBytes is
    // dropped and marks the file damaged.
    if (!current || !ParseData(l.substr(p + 1), v) || v.data.size() > kMaxValueBytes) {
      ok = false;
      continue;
    }
    // Keyed by the upper-cased name, so a later duplicate in any letter case replaces the earlier
    // one, and its spelling wins.
    current->values[AnsiUpper(valueName)] = {valueName, std::move(v)};
  }
  return ok;
}

bool RegistryStore::Save() {
  if (path_.isEmpty()) return true;
  // The whole file is rebuilt from keys_; map order sorts the output by upper-cased key path and
  // value name.
  std::string out = kHeader;
  out += "\n";
  for (const auto& [upper, key] : keys_) {
    out += "[" + EscapeKey(key.name) + "]\n";
    for (const auto& [vu, nv] : key.values) {
      // An empty name is written as @, the form Parse reads back as the unnamed value.
      if (nv.first.empty())
        out.push_back('@');
      else
        EscapeQuoted(nv.first, out);
      out.push_back('=');
      FormatData(nv.second, out);
      out.push_back('\n');
    }
  }
  // Every failure path goes through here, so lastError_ always holds the reason for the caller.
  auto fail = [&](const QString& why) {
    lastError_ = QStringToAnsi(why);
    stale_ = true;  // forget the change that was not stored
    return false;
  };
  QFileInfo info(path_);
  if (!QDir().mkpath(info.absolutePath())) return fail(QStringLiteral("cannot create the folder ") + info.absolutePath());
  if (damaged_ && !backupDone_ && info.exists()) {
    // Keep the damaged original: lines this reader could not read are not lost.
    const QString backup = path_ + QStringLiteral(".damaged");
    if (const int err = CopyFileAtomically(QFile::encodeName(path_).toStdString(), QFile::encodeName(backup).toStdString()))
      return fail(QStringLiteral("cannot keep a copy of the damaged file ") + path_ + QStringLiteral(": ") +
                  AnsiToQString(WriteErrorText(err, "the copy")));
    // Set once per store, so a file found damaged again later does not overwrite the first backup.
    backupDone_ = true;
  }
  if (const int err = ReplaceFileAtomically(QFile::encodeName(path_).toStdString(), out))
    return fail(AnsiToQString(WriteErrorText(err, "the registry's file")));
  // The stamp of the file just written, so the next Refresh counts it as loaded and keeps keys_.
  FileStamp now = StampOf(path_);
  loadedIno_ = now.ino;
  loadedMtime_ = now.mtimeNs;
  loadedSize_ = now.size;
  // The file now holds only what parsed, so it counts as sound from here on.
  damaged_ = false;
  lastError_.clear();
  return true;
}

// An exact match on the upper-cased normalized path, so "Software\App" and "SOFTWARE\app\" find
// the same entry.
std::map<AnsiString, RegistryStore::Key>::iterator RegistryStore::Find(RegRoot root, std::string_view key) {
  return keys_.find(AnsiUpper(FullKey(root, key)));
}

RegistryStore::Key& RegistryStore::Ensure(RegRoot root, std::string_view key) {
  AnsiString full = FullKey(root, key);
  // Parents first, so every key of a path can be listed and opened.
  size_t slash = full.rfind('\\');
  if (slash != AnsiString::npos) {
    size_t rootEnd = full.find('\\');
    // Recursion on the part between the root and the last separator. For HKEY_CURRENT_USER\A\B it
    // first ensures A, which has no deeper parent; the root's own entry is never created here.
    if (slash > rootEnd) Ensure(root, std::string_view(full).substr(rootEnd + 1, slash - rootEnd - 1));
  }
  auto [it, added] = keys_.try_emplace(AnsiUpper(full));
  // An existing key keeps its first spelling; only a new key takes this call's spelling.
  if (added) it->second.name = full;
  return it->second;
}

bool RegistryStore::KeyExists(RegRoot root, std::string_view key) {
  // Every root counts as existing, even with no entry in keys_, and needs no file read.
  if (NormalKey(key).empty()) return true;
  Refresh();
  return Find(root, key) != keys_.end();
}

bool RegistryStore::CreateKey(RegRoot root, std::string_view key) {
  Refresh();
  // An existing key or a root changes nothing and does not rewrite the file.
  if (NormalKey(key).empty() || Find(root, key) != keys_.end()) return true;
  Ensure(root, key);
  return Save();
}

bool RegistryStore::DeleteKey(RegRoot root, std::string_view key) {
  Refresh();
  if (NormalKey(key).empty()) return false;  // a root key cannot go
  AnsiString upper = AnsiUpper(FullKey(root, key));
  auto it = keys_.find(upper);
  if (it == keys_.end()) return false;
  // Removes the key and everything under it by prefix; the trailing backslash keeps "A" from also
  // taking a sibling "AB".
  const AnsiString prefix = upper + "\\";
  for (auto i = keys_.begin(); i != keys_.end();) {
    if (i->first == upper || i->first.compare(0, prefix.size(), prefix) == 0)
      i = keys_.erase(i);
    else
      ++i;
  }
  return Save();
}

std::optional<RegValue> RegistryStore::Read(RegRoot root, std::string_view key, std::string_view name) {
  Refresh();
  auto it = Find(root, key);
  if (it == keys_.end()) return std::nullopt;
  auto v = it->second.values.find(AnsiUpper(name));
  if (v == it->second.values.end()) return std::nullopt;
  return v->second.second;
}

bool RegistryStore::Write(RegRoot root, std::string_view key, std::string_view name, const RegValue& value) {
  // Checked before Refresh and before any change, so an oversized value touches neither memory nor
  // file.
  if (value.data.size() > kMaxValueBytes) {
    lastError_ = "value too large";
    return false;
  }
  Refresh();
  Key& k = Ensure(root, key);
  // Looked up by upper-cased name; a value that already exists keeps its original spelling.
  auto& slot = k.values[AnsiUpper(name)];
  if (slot.first.empty()) slot.first.assign(name);
  slot.second = value;
  return Save();
}

bool RegistryStore::DeleteValue(RegRoot root, std::string_view key, std::string_view name) {
  Refresh();
  auto it = Find(root, key);
  // False both for a missing key and a missing value; in either case nothing is written.
  if (it == keys_.end() || it->second.values.erase(AnsiUpper(name)) == 0) return false;
  return Save();
}

std::vector<AnsiString> RegistryStore::ValueNames(RegRoot root, std::string_view key) {
  Refresh();
  std::vector<AnsiString> r;
  auto it = Find(root, key);
  if (it != keys_.end())
    for (const auto& [u, nv] : it->second.values) r.push_back(nv.first);
  return r;
}

std::vector<AnsiString> RegistryStore::SubKeys(RegRoot root, std::string_view key) {
  Refresh();
  std::vector<AnsiString> r;
  const AnsiString prefix = AnsiUpper(FullKey(root, key)) + "\\";
  for (const auto& [u, k] : keys_) {
    // Direct children only: the entry must start with this key's path plus a separator and hold no
    // further separator.
    if (u.compare(0, prefix.size(), prefix) != 0) continue;
    if (u.find('\\', prefix.size()) != AnsiString::npos) continue;  // deeper
    // The child's own last component, with the spelling it was created with.
    r.push_back(k.name.substr(prefix.size()));
  }
  return r;
}

RegistryStore& Machine::Registry() {
  // The null machine's store lives in memory: no file is read or written.
  static RegistryStore inMemory{QString()};
  RegistryStore* s = Find(&MachineParts::registry);
  // When Find yields no registry part, the one static in-memory store is returned, so every such
  // machine sees the same values.
  return s ? *s : inMemory;
}

RegistryStore& UserRegistry() {
  // One store per process, at the path DefaultFilePath gives on first call.
  static RegistryStore store(RegistryStore::DefaultFilePath());
  return store;
}

}  // namespace vl
