#include "platform/SafeMode.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "actions/CommandTable.h"
#include "platform/HostVars.h"
#include "platform/Sandbox.h"
#include "platform/WinPath.h"
#include "runtime/AtomicFile.h"
#include "runtime/DiscImage.h"
#include "runtime/Machine.h"
#include "runtime/NativePath.h"

namespace vl {
namespace {

struct State {
  std::string dataFolder;
  std::vector<std::string> roots;
  std::string pubRoot;    // the publication's folder: read-only
  std::string package;    // the package file, when it is all of that folder it may read
  std::string refusal;
  bool refusedBeside = false;  // the refusal is of a file beside a package shown alone
};

State& S() {
  static State s;
  return s;
}

std::string DataHome() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return x;
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share";
  return "/tmp";
}

void MakeFolders(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0700);
}

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char* cwd = ::getcwd(nullptr, 0);
  std::string abs = std::string(cwd ? cwd : "/") + "/" + path;
  std::free(cwd);
  return abs;
}

std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    size_t j = i;
    while (j < path.size() && path[j] != '/') ++j;
    if (j > i) parts.push_back(path.substr(i, j - i));
    i = j;
  }
  return parts;
}

std::string Parent(const std::string& folder) {
  const size_t cut = folder.rfind('/');
  return cut == 0 || cut == std::string::npos ? "/" : folder.substr(0, cut);
}

// The path the kernel opens for `path`, walked as the kernel walks it: each
// component in turn, a symbolic link replaced by its target where it stands
// (also one whose target does not exist yet, which a file created through
// it would land in), and ".." taken from the folder reached so far, never
// from the text: "lnk/../x" is beside the link's target, not beside the
// link. What does not exist yet is appended as written. Empty when the
// links loop.
std::string Real(const std::string& path) {
  std::vector<std::string> todo = Components(Absolute(path));
  std::reverse(todo.begin(), todo.end());
  std::string out = "/";
  bool missing = false;  // a component on the way does not exist
  int links = 0;
  while (!todo.empty()) {
    std::string c = std::move(todo.back());
    todo.pop_back();
    if (c == ".") continue;
    if (c == "..") {
      out = Parent(out);
      continue;
    }
    const std::string next = out == "/" ? "/" + c : out + "/" + c;
    if (!missing) {
      struct stat st {};
      if (::lstat(next.c_str(), &st) != 0) {
        missing = true;
      } else if (S_ISLNK(st.st_mode)) {
        if (++links > 40) return {};
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(next.c_str(), buf, sizeof buf - 1);
        if (n < 0) return {};
        const std::string target(buf, static_cast<size_t>(n));
        std::vector<std::string> more = Components(target);
        for (auto it = more.rbegin(); it != more.rend(); ++it) todo.push_back(*it);
        if (!target.empty() && target[0] == '/') out = "/";
        continue;
      }
    }
    out = next;
  }
  return out;
}

bool Under(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  return path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/');
}

uint64_t Fnv(std::string_view s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

}  // namespace

// Defined only by the test build of the program; the installed one has no
// such switch at all.
extern "C" bool vl_test_own_checks_off() __attribute__((weak));

bool SafeOwnChecksOff() {
  static const bool off = vl_test_own_checks_off != nullptr && vl_test_own_checks_off();
  return off;
}

void MakeFoldersFor(const std::string& path) { MakeFolders(path); }

std::string SafeDataFolderFor(const std::string& pkg) {
  std::string name = pkg.substr(pkg.rfind('/') + 1);
  for (char& ch : name)
    if (ch == '.' || ch == ' ') ch = '_';
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv(pkg)));
  return DataHome() + "/vellion/safe/" + name + "-" + hash;
}

bool SafeModeOn() { return TheMachine().Confined(); }

void ConfineToPublication(const AnsiString& packagePath, const AnsiString& packageFolder,
                          const AnsiString& extractionFolder) {
  State& s = S();
  // A confined run keeps the data folder its launcher made (and the
  // sandbox shows), also for a publication it chains to.
  const std::string& confined = ConfinedDataFolder();
  // A publication on a disc image: the image is its folder, whatever folder
  // of the disc holds its program, and its data folder is the image's.
  std::string pubFile = NativePath(packagePath);
  AnsiString pubFolder = packageFolder;
  if (const TDiscFolder* disc = MountedDisc(); disc && disc->Holds(Real(pubFile))) {
    pubFile = disc->Image().ImagePath();
    pubFolder = FromNativePath(disc->Root());
  }
  s.dataFolder = confined.empty() ? SafeDataFolderFor(Real(pubFile)) : confined;
  MakeFolders(s.dataFolder + "/drives");
  s.dataFolder = Real(s.dataFolder);
  s.roots.clear();
  s.roots.push_back(s.dataFolder);
  s.pubRoot.clear();
  s.package.clear();
  if (!pubFolder.empty()) s.roots.push_back(s.pubRoot = Real(NativePath(pubFolder)));
  // A publication among the user's other files (a download in Downloads)
  // reads its own package file there and nothing beside it; the sandbox
  // shows it nothing else either. A disc's folder is the disc's own.
  if (!s.pubRoot.empty() && pubFolder == packageFolder && (ConfinedPackageAlone() || SharedFolder(s.pubRoot)))
    s.package = Real(NativePath(packagePath));
  if (!extractionFolder.empty()) s.roots.push_back(Real(NativePath(extractionFolder)));
  // The publication's drive letters are a tree of its own.
  DriveMap().driveRoot = s.dataFolder + "/drives";
  MapPackageDrive(packageFolder);
}

const std::string& SafeDataFolder() { return S().dataFolder; }
const std::vector<std::string>& SafeRoots() { return S().roots; }

namespace {
// The data folder's stand-in for `real` when it lies in the publication's
// folder (and in no other root, which may lie inside it), else empty.
std::string StandIn(const std::string& real) {
  const State& s = S();
  if (s.pubRoot.empty() || real.empty() || !Under(real, s.pubRoot)) return {};
  // Only a root inside the publication's folder (its extraction folder)
  // keeps its own files; one that holds the publication's folder (the data
  // folder, where a disc image's folder lies) does not.
  for (const auto& r : s.roots)
    if (r != s.pubRoot && Under(r, s.pubRoot) && Under(real, r)) return {};
  return s.dataFolder + "/publication" + real.substr(s.pubRoot == "/" ? 0 : s.pubRoot.size());
}

bool CopyBytes(const std::string& from, const std::string& to) { return CopyFileAtomically(from, to) == 0; }
}  // namespace

std::string SafeReadPath(const std::string& nativePath) {
  if (!SafeModeOn() || SafeOwnChecksOff()) return nativePath;
  const std::string real = Real(nativePath);
  const std::string standIn = StandIn(real);
  struct stat st {};
  if (!standIn.empty() && ::lstat(standIn.c_str(), &st) == 0) return standIn;
  if (!standIn.empty() && !S().package.empty() && real != S().package && real != S().pubRoot) {
    NoteSafeRefusal(nativePath);
    S().refusedBeside = true;
    return {};
  }
  return nativePath;
}

std::string SafeWritePath(const std::string& nativePath) {
  if (!SafeModeOn() || SafeOwnChecksOff()) return nativePath;
  const std::string real = Real(nativePath);
  const std::string standIn = StandIn(real);
  if (standIn.empty()) return nativePath;
  struct stat st {};
  if (::lstat(standIn.c_str(), &st) == 0) return standIn;
  MakeFolders(standIn.substr(0, standIn.rfind('/')));
  // Appending, inserting or changing lines work on the publication's text:
  // its file is copied first.
  if (::stat(real.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) ::mkdir(standIn.c_str(), 0700);
    else if (S_ISREG(st.st_mode)) CopyBytes(real, standIn);
  }
  return standIn;
}

bool SafePathAllowed(const std::string& nativePath) {
  if (SafeOwnChecksOff()) return true;
  const State& s = S();
  if (!SafeModeOn()) return true;
  const std::string real = Real(nativePath);
  if (real.empty()) return false;
  // Only files and folders: a FIFO would hold the player on its first read
  // (a package can hold one), and a device or a socket is no publication's
  // file.
  struct stat st {};
  if (::stat(real.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return false;
  for (const auto& r : s.roots)
    if (Under(real, r)) return true;
  return false;
}

void NoteSafeRefusal(std::string_view what) {
  S().refusal.assign(what);
  S().refusedBeside = false;
}
const std::string& LastSafeRefusal() { return S().refusal; }
void ClearSafeRefusal() {
  S().refusal.clear();
  S().refusedBeside = false;
}

namespace {
int gCommandDepth = 0;
}  // namespace
bool SafeCommandRunning() { return gCommandDepth > 0; }
void SetSafeCommandRunning(bool on) { gCommandDepth += on ? 1 : -1; }

AnsiString SafeRefusalMessage(std::string_view command, std::string_view what) {
  AnsiString m = "Safe mode refused";
  if (!command.empty()) m += " " + AnsiString(command);
  if (!what.empty()) m += (command.empty() ? " " : ": ") + FromNativePath(what);
  if (S().refusedBeside)
    m += " (the publication lies in a folder it shares with other files, so safe mode lets it read only its own "
         "package file: put the publication in a folder of its own to let it read the files beside it)";
  return m;
}

const std::vector<int32_t>& SafeRefusedCommands() {
  static const std::vector<int32_t> k = CommandsWith(CmdSafeRefused);
  return k;
}

const std::vector<int32_t>& SafeConfinedCommands() {
  static const std::vector<int32_t> k = CommandsWith(CmdSafeConfined);
  return k;
}

}  // namespace vl
