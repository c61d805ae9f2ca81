// vlpack build: packs a folder into a package, optionally appended to a host.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "PictureInfo.h"
#include "VlPack.h"
#include "runtime/Ansi.h"
#include "runtime/CodePage.h"
#include "runtime/Global.h"
#include "runtime/PackageWriter.h"

namespace fs = std::filesystem;

namespace vlpack {
namespace {

// Each byte is cast to unsigned char before std::tolower, because passing a negative char value is
// undefined. This lets extension lookups match any case, so "PNG" becomes "png".
std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Only a dot after the last '/' counts. So "img.d/logo" gives "" and "a/b.JPG" gives "jpg". A name
// with no dot also gives "", which TypeFor maps to 0.
std::string ExtensionOf(const std::string& rel) {
  size_t slash = rel.find_last_of('/');
  size_t dot = rel.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return Lower(rel.substr(dot + 1));
}

// Maps a lowercased extension to the entry type byte stored in the package. Any unlisted
// extension, including the empty one, gets 0.
uint8_t TypeFor(const std::string& ext) {
  static const std::map<std::string, uint8_t> types = {
      {"bmp", 3}, {"jpg", 3}, {"jpeg", 3}, {"jpe", 3}, {"png", 3}, {"gif", 3}, {"ico", 3}, {"wmf", 3},
      {"emf", 3}, {"tif", 3}, {"tiff", 3}, {"rtf", 2}, {"wav", 4}, {"ttf", 6}, {"otf", 6}, {"ttc", 6},
      {"fon", 6}, {"fnt", 6}, {"dll", 10}, {"so", 10}};
  auto it = types.find(ext);
  return it == types.end() ? 0 : it->second;
}

// These extensions are treated as compressed already, so CmdBuild stores them uncompressed unless
// --compress-images or --compress turns compression on.
bool AlreadyCompressed(const std::string& ext) {
  static const std::set<std::string> packed = {"jpg", "jpeg", "jpe", "png", "gif", "zip", "gz", "mp3", "ogg"};
  return packed.count(ext) > 0;
}
// This is the part of AlreadyCompressed that --compress-images switches compression back on for.
// gif, zip, gz, mp3 and ogg stay uncompressed under that option.
bool IsJpegOrPng(const std::string& ext) { return ext == "jpg" || ext == "jpeg" || ext == "jpe" || ext == "png"; }

// Rejects a leading sign or space, so only unsigned text gets through. v is written before the
// lower-bound check, so a false return for a value below lo still leaves v changed.
bool ParseInt(const std::string& text, int64_t lo, int64_t hi, int64_t& v) {
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
  // Decimal, or hexadecimal after "0x"; unsigned 32-bit values (build stamps)
  // pass the signed range.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  try {
    size_t used = 0;
    unsigned long long x = std::stoull(hex ? text.substr(2) : text, &used, hex ? 16 : 10);
    // used must cover all text after any "0x", so "12ab" fails (2 of 4 characters used). The
    // comparison with hi is done on the unsigned value, before the cast to int64_t.
    if (used != text.size() - (hex ? 2 : 0) || x > static_cast<unsigned long long>(hi)) return false;
    v = static_cast<int64_t>(x);
  } catch (...) {
    // std::stoull throws when no digits parse, as for "0xg", and when the value overflows unsigned
    // long long. Both cases become false. "0x" alone is not hex, and fails because only 1 of its 2
    // characters is used.
    return false;
  }
  return v >= lo;
}

// Splits at the first '=', so "a=b=c" gives "a" and "b=c". A missing '=' or an empty left side
// fails. An empty right side passes and is left to the caller.
bool SplitPair(const std::string& text, std::string& a, std::string& b) {
  size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  a = text.substr(0, eq);
  b = text.substr(eq + 1);
  return true;
}

// Brings a path from an option into the form ListFiles produces, so option sets can be looked up
// by listed path. For example, ".\\./pics\\a.png" becomes "././pics/a.png", and then "pics/a.png"
// once each leading "./" is dropped.
std::string Normal(std::string rel) {
  std::replace(rel.begin(), rel.end(), '\\', '/');
  while (rel.rfind("./", 0) == 0) rel.erase(0, 2);
  return rel;
}

// Everything Parse collects. The per-file maps and sets are keyed by normalized relative paths,
// and header starts as a default vl::PackageHeader that options overwrite field by field.
struct Options {
  std::string out, host, dir;
  vl::PackageHeader header;
  // Lets --start-page see whether --run-mode came before it, so it forces test-run mode only when
  // no run mode was given.
  bool runModeGiven = false;
  std::string prefix;
  std::map<std::string, std::vector<std::string>> names;  // rel -> names (UTF-8)
  std::set<std::string> embedded, startup, raw, compress;
  std::map<std::string, int> types;
  bool compressImages = false;
  bool filesOnly = false;
  // Used as the writer's compressionLevel when --level is absent.
  int level = 9;
};

// Returns 0, or Usage's code for the first bad argument. CmdBuild may call it twice on the same
// args, after the code page changes, so the Utf8ToAnsi conversions here follow whichever code page
// is active.
int Parse(const std::vector<std::string>& args, Options& o) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as the value and moves i past it, so a value that begins with '-' is
    // still accepted as a value.
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    std::string v, x, y;
    int64_t n = 0;
    // Every option in this list needs a value, fetched here so each branch below can read v. A
    // value-taking option as the last argument is a usage error.
    if (a == "-o" || a == "--host" || a == "--build-stamp" || a == "--run-mode" || a == "--start-page" ||
        a == "--debug-folder" || a == "--function-folder" || a == "--media-folder" || a == "--icon-file" ||
        a == "--kind" || a == "--display" || a == "--splash" || a == "--preview" || a == "--prefix" ||
        a == "--name" || a == "--embedded" || a == "--type" || a == "--startup" || a == "--raw" ||
        a == "--compress" || a == "--level") {
      if (!value(v)) return Usage("build: " + a + " needs a value");
    }
    if (a == "-o") {
      o.out = v;
    } else if (a == "--host") {
      o.host = v;
    } else if (a == "--build-stamp") {
      if (!ParseInt(v, 0, 0xFFFFFFFFll, n)) return Usage("build: bad --build-stamp " + v);
      o.header.BuildStamp = static_cast<uint32_t>(n);
    } else if (a == "--run-mode") {
      // Mode 3 is stored as 2 with RunModeWas3 set. --run-mode 3 gives RunMode 2 and RunModeWas3
      // true, while --run-mode 1 gives 1 and false.
      if (!ParseInt(v, 0, 3, n)) return Usage("build: --run-mode takes 0 to 3");
      o.header.RunModeWas3 = n == 3;
      o.header.RunMode = static_cast<uint8_t>(n == 3 ? 2 : n);
      o.runModeGiven = true;
    } else if (a == "--start-page") {
      if (!ParseInt(v, 0, 0xFFFFFFFFll, n)) return Usage("build: bad --start-page " + v);
      o.header.StartPage = static_cast<uint32_t>(n);
      // A start page without an earlier --run-mode selects the same stored form as mode 3. A
      // --run-mode given after it still overwrites both fields.
      if (!o.runModeGiven) {
        o.header.RunModeWas3 = true;
        o.header.RunMode = 2;
      }
    } else if (a == "--debug-folder") {
      // Folder and file names are converted from the terminal's UTF-8 into the code page active
      // during this parse.
      o.header.DebugLibraryFolder = vl::Utf8ToAnsi(v);
    } else if (a == "--function-folder") {
      o.header.FunctionFileFolder = vl::Utf8ToAnsi(v);
    } else if (a == "--media-folder") {
      o.header.MediaPictureFolder = vl::Utf8ToAnsi(v);
    } else if (a == "--icon-file") {
      o.header.ApplicationIconFile = vl::Utf8ToAnsi(v);
    } else if (a == "--kind") {
      std::string k = Lower(v);
      if (k == "window" || k == "0")
        o.header.PublicationKind = 0;
      else if (k == "screensaver" || k == "1")
        o.header.PublicationKind = 1;
      else if (k == "tray" || k == "2")
        o.header.PublicationKind = 2;
      else
        return Usage("build: --kind takes window, screensaver or tray");
    } else if (a == "--single-instance") {
      o.header.SingleInstance = 1;
    } else if (a == "--display") {
      unsigned w = 0, h = 0, b = 0;
      char tail = 0;
      // The trailing %c catches extra text. "1024x768x16" fills 3 fields and passes, while
      // "1024x768x16px" fills 4 and fails. Only the bit count is range-checked.
      if (std::sscanf(v.c_str(), "%ux%ux%u%c", &w, &h, &b, &tail) != 3 || b > 255)
        return Usage("build: --display takes WIDTHxHEIGHTxBITS, e.g. 1024x768x16");
      o.header.ChangeDisplay = 1;
      o.header.DisplayWidth = w;
      o.header.DisplayHeight = h;
      o.header.DisplayBits = static_cast<uint8_t>(b);
    } else if (a == "--splash") {
      o.header.SplashImage = vl::Utf8ToAnsi(v);
    } else if (a == "--preview") {
      o.header.PreviewImage = vl::Utf8ToAnsi(v);
    } else if (a == "--chained") {
      o.header.ShortForm = true;
    } else if (a == "--prefix") {
      o.prefix = v;
    } else if (a == "--name") {
      if (!SplitPair(v, x, y) || y.empty()) return Usage("build: --name takes FILE=NAME");
      // Several --name options for one file collect several names, and each name becomes its own
      // entry.
      o.names[Normal(x)].push_back(y);
    } else if (a == "--embedded") {
      o.embedded.insert(Normal(v));
    } else if (a == "--type") {
      // ParseInt runs only when SplitPair succeeds, so a missing '=' and a number outside 0-255
      // give the same message.
      if (!SplitPair(v, x, y) || !ParseInt(y, 0, 255, n)) return Usage("build: --type takes FILE=N (0-255)");
      o.types[Normal(x)] = static_cast<int>(n);
    } else if (a == "--startup") {
      o.startup.insert(Normal(v));
    } else if (a == "--raw") {
      o.raw.insert(Normal(v));
    } else if (a == "--compress") {
      o.compress.insert(Normal(v));
    } else if (a == "--compress-images") {
      o.compressImages = true;
    } else if (a == "--files-only") {
      o.filesOnly = true;
    } else if (a == "--level") {
      if (!ParseInt(v, 0, 9, n)) return Usage("build: --level takes 0 to 9");
      o.level = static_cast<int>(n);
    } else if (!a.empty() && a[0] == '-') {
      return Usage("build: unknown option " + a);
    } else if (o.dir.empty()) {
      o.dir = a;
    } else {
      return Usage("build: more than one folder given (" + o.dir + ", " + a + ")");
    }
  }
  if (o.out.empty()) return Usage("build: no output given (-o OUT)");
  if (o.dir.empty()) return Usage("build: no folder given");
  // This runs after all options, so --chained sets kind 3 whatever --kind said.
  if (o.header.ShortForm) o.header.PublicationKind = 3;
  return 0;
}

// Every file under `root`, relative with "/" separators, sorted; names
// beginning with "." are left out.
bool ListFiles(const fs::path& root, std::vector<std::string>& files, std::string& error) {
  // The error_code overloads turn an unreadable folder into a message instead of an exception.
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
  if (ec) {
    error = "cannot read " + root.string() + ": " + ec.message();
    return false;
  }
  for (; it != end; it.increment(ec)) {
    if (ec) {
      error = "cannot read " + root.string() + ": " + ec.message();
      return false;
    }
    const std::string leaf = it->path().filename().string();
    if (!leaf.empty() && leaf[0] == '.') {
      // Skipping a hidden folder also stops the iterator from descending into it, so nothing
      // inside it is listed.
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    // Only regular files are kept. generic_string gives '/' separators, the same form Normal gives
    // option paths.
    if (it->is_regular_file()) files.push_back(fs::relative(it->path(), root).generic_string());
  }
  // Sorting removes any dependence on directory iteration order. The entries are later added in
  // this order.
  std::sort(files.begin(), files.end());
  return true;
}

// Fails only when opening fails or a hard read error occurs. An empty file succeeds with empty
// data.
bool ReadWhole(const fs::path& p, std::string& data) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

}  // namespace

// Parses options, settles the code page, lists and checks the files, adds one entry per name of
// each file, and writes the package, after the host when one is given.
int CmdBuild(const std::vector<std::string>& args) {
  Options o;
  if (int rc = Parse(args, o)) return rc;
  const fs::path root(o.dir);
  if (!fs::is_directory(root)) return Fail(o.dir + " is not a folder");
  // Names are stored in the publication's code page: the one --codepage
  // gives, else the one its text shows. The options are read again in it.
  {
    std::string pub;
    // The publication text is read only to choose the code page. When it is missing and no
    // --codepage is given, the first parse stands.
    if (ReadWhole(root / "RUNTIME.PUB", pub) || vl::CodePageOption() > 0) {
      vl::ApplyCodePage(vl::ChooseCodePage(pub, vl::CodePageOption()));
      // Reset before parsing again, because Parse only adds to the name lists and would store
      // every --name twice.
      o = Options();
      if (int rc = Parse(args, o)) return rc;
    }
  }
  std::vector<std::string> files;
  std::string error;
  if (!ListFiles(root, files, error)) return Fail(error);

  // Every option must name a file that is there, so a typing error does not
  // silently give a package without it.
  std::set<std::string> present(files.begin(), files.end());
  auto check = [&](const std::string& rel, const char* opt) {
    if (present.count(rel)) return true;
    Fail(std::string(opt) + " names " + rel + ", which is not in " + o.dir);
    return false;
  };
  for (const auto& [rel, n] : o.names)
    if (!check(rel, "--name")) return 1;
  // The four path sets share one message, which does not say which option named the path.
  for (const auto* set : {&o.embedded, &o.startup, &o.raw, &o.compress})
    for (const auto& rel : *set)
      if (!check(rel, "an option")) return 1;
  for (const auto& [rel, t] : o.types)
    if (!check(rel, "--type")) return 1;

  vl::PackageWriter w;
  w.header = o.header;
  w.compressionLevel = o.level;
  // The publication text first, then the other files in path order.
  auto pub = std::find_if(files.begin(), files.end(), [](const std::string& f) { return vl::SameTextAnsi(f, "RUNTIME.PUB"); });
  // A folder without its publication text is almost always the wrong folder:
  // the player could not start the package. Files only must be asked for.
  if (pub == files.end() && !o.filesOnly)
    return Fail(o.dir + " has no RUNTIME.PUB, so the package would hold no publication"
                " (give --files-only to pack its files alone)");
  if (pub != files.end() && o.filesOnly)
    return Fail("--files-only, but " + o.dir + " has a RUNTIME.PUB");
  // std::rotate moves the publication to the front and keeps the rest sorted: [a, RUNTIME.PUB, z]
  // becomes [RUNTIME.PUB, a, z].
  if (pub != files.end()) std::rotate(files.begin(), pub, pub + 1);

  for (const auto& rel : files) {
    std::string data;
    if (!ReadWhole(root / rel, data)) return Fail("cannot read " + (root / rel).string());
    const std::string ext = ExtensionOf(rel);
    const bool isPub = vl::SameTextAnsi(rel, "RUNTIME.PUB");
    // The type is decided by extension, then replaced by --startup, then by --type. An explicit
    // --type wins even for RUNTIME.PUB.
    uint8_t type = isPub ? static_cast<uint8_t>(vl::kEntryPublication) : TypeFor(ext);
    if (o.startup.count(rel)) type = vl::kEntryStartupFile;
    if (auto t = o.types.find(rel); t != o.types.end()) type = static_cast<uint8_t>(t->second);

    // Compression is on except for the compressed formats, and --compress-images turns it back on
    // for JPEG and PNG. Then --compress forces it on and --raw forces it off, so --raw wins when
    // both name a file.
    bool compress = !AlreadyCompressed(ext) || (o.compressImages && IsJpegOrPng(ext));
    if (o.compress.count(rel)) compress = true;
    if (o.raw.count(rel)) compress = false;

    std::vector<vl::AnsiString> names;
    if (auto n = o.names.find(rel); n != o.names.end()) {
      for (const auto& name : n->second) names.push_back(vl::Utf8ToAnsi(name));
    }
    // --embedded adds one more name: kEmbeddedPrefix followed by the bare file name, without its
    // folders.
    if (o.embedded.count(rel)) {
      size_t slash = rel.find_last_of('/');
      names.push_back(vl::AnsiString(vl::kEmbeddedPrefix) +
                      vl::Utf8ToAnsi(slash == std::string::npos ? rel : rel.substr(slash + 1)));
    }
    // Without --name or --embedded, the stored name is the path with backslashes. "pics/a.png"
    // with --prefix media becomes "media\\pics\\a.png". The publication is always stored as
    // "RUNTIME.PUB", whatever its case on disk.
    if (names.empty()) {
      std::string back = rel;
      std::replace(back.begin(), back.end(), '/', '\\');
      if (isPub)
        back = "RUNTIME.PUB";
      else if (!o.prefix.empty())
        back = o.prefix + (o.prefix.back() == '\\' ? "" : "\\") + back;
      names.push_back(vl::Utf8ToAnsi(back));
    }
    // Each name becomes a separate entry with the same data, type and compression flag.
    for (const auto& name : names) {
      vl::PackageEntryInput e;
      e.name = name;
      e.type = type;
      e.data = data;
      e.compress = compress;
      // Picture sizes are probed from the final type, so a --type override decides whether
      // ProbePicture runs.
      if (type == vl::kEntryPicture) ProbePicture(data, e.imageWidth, e.imageHeight, e.imageAlpha);
      w.AddEntry(std::move(e));
    }
  }
  vl::AnsiString err;
  // An empty host string is passed when --host was not given.
  if (!w.WriteFile(vl::Utf8ToAnsi(o.out), vl::Utf8ToAnsi(o.host), err)) return Fail(vl::AnsiToUtf8(err));
  return 0;
}

}  // namespace vlpack
