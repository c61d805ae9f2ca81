#include "platform/Sandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/nsfs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <vector>

#include <QLibraryInfo>

#include "platform/PrivateTemp.h"
#include "runtime/DiscImage.h"
#include "platform/SafeMode.h"
#include "platform/SandboxFilter.h"
#include "runtime/Printable.h"

namespace vl {
namespace {

// What the launcher tells the confined run (and nothing else reads).
constexpr char kRunVar[] = "VELLION_SANDBOX_RUN";
constexpr char kDataVar[] = "VELLION_SANDBOX_DATA";
constexpr char kAloneVar[] = "VELLION_SANDBOX_ALONE";

constexpr int kCannotConfine = 2;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string RealPath(const std::string& p) {
  char buf[PATH_MAX];
  return ::realpath(p.c_str(), buf) ? std::string(buf) : std::string();
}

std::string Cwd() {
  char* c = ::getcwd(nullptr, 0);
  std::string s = c ? c : "/";
  std::free(c);
  return s;
}

std::string Absolute(const std::string& p) {
  if (p.empty() || p[0] == '/') return p;
  return Cwd() + "/" + p;
}

std::string FolderOf(const std::string& p) {
  const size_t cut = p.rfind('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? "/" : p.substr(0, cut);
}

bool Exists(const std::string& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0;
}

bool IsLink(const std::string& p) {
  struct stat st{};
  return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool Under(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  return path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/');
}

// A program in PATH (the user's own choice of programs, as for any other).
std::string FindInPath(const std::string& name) {
  std::string path = Env("PATH");
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = path.find(':', pos);
    if (end == std::string::npos) end = path.size();
    const std::string dir = path.substr(pos, end - pos);
    pos = end + 1;
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// The mounts of the sandbox, each a path of the outside shown at the same
// place inside. Applied shortest path first, so that a folder given inside
// another one wins there (the data folder inside the publication's
// read-only folder stays writable, an output file inside it too).
struct TMount {
  std::string option;  // --ro-bind, --bind, --ro-bind-try, --dev-bind-try
  std::string source, target;
};

class TMounts {
 public:
  void Add(const char* option, const std::string& source, const std::string& target = {}) {
    if (source.empty()) return;
    mounts_.push_back({option, source, target.empty() ? source : target});
  }
  void AppendTo(std::vector<std::string>& args) {
    std::stable_sort(mounts_.begin(), mounts_.end(),
                     [](const TMount& a, const TMount& b) { return a.target.size() < b.target.size(); });
    for (const TMount& m : mounts_) args.insert(args.end(), {m.option, m.source, m.target});
  }

 private:
  std::vector<TMount> mounts_;
};

// The libraries this program runs with that lie outside /usr (a build
// folder's, a program installed in /opt): mapped by now, so /proc/self/maps
// names them.
std::set<std::string> MappedFilesOutsideUsr() {
  std::set<std::string> out;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const size_t slash = line.find('/');
    if (slash == std::string::npos) continue;
    std::string path = line.substr(slash);
    if (path.size() > 10 && path.compare(path.size() - 10, 10, " (deleted)") == 0) continue;
    if (Under(path, "/usr") || Under(path, "/proc") || Under(path, "/dev") || Under(path, "/memfd:")) continue;
    out.insert(path);
  }
  return out;
}

// Sizes of the sandbox's /dev and /dev/shm.
constexpr long long kDevBytes = 1LL << 20;
constexpr long long kShmBytes = 512LL << 20;

// Drawing on the graphics card, as the desktop's programs do: its device
// nodes (/dev/dri), and of /sys only what the graphics libraries read about
// them (the card's own device folder, found through /sys/dev/char), not the
// rest of the machine's hardware and its network interfaces.
void AddGraphicsCards(std::vector<std::string>& a) {
  if (!Exists("/dev/dri")) return;
  a.insert(a.end(), {"--dev-bind", "/dev/dri", "/dev/dri"});
  DIR* d = ::opendir("/dev/dri");
  if (!d) return;
  std::set<std::string> shown;
  while (const dirent* e = ::readdir(d)) {
    struct stat st{};
    const std::string node = std::string("/dev/dri/") + e->d_name;
    if (::stat(node.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) continue;
    const std::string link = "/sys/dev/char/" + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    const std::string card = RealPath(link);  // .../0000:00:02.0/drm/card0
    if (n <= 0 || card.empty()) continue;
    a.insert(a.end(), {"--symlink", std::string(target, static_cast<size_t>(n)), link});
    const std::string device = RealPath(card + "/device");  // the card itself
    for (const std::string& f : {card, device})
      if (!f.empty() && Under(f, "/sys/devices") && shown.insert(f).second) a.insert(a.end(), {"--ro-bind", f, f});
  }
  ::closedir(d);
}

// The X server's socket for DISPLAY (":0", ":0.0", "unix:0"); empty when
// the display is reached over the network, which the sandbox cannot.
std::string X11Socket(const std::string& display) {
  const size_t colon = display.rfind(':');
  if (colon == std::string::npos) return {};
  const std::string host = display.substr(0, colon);
  if (!host.empty() && host != "unix") return {};
  std::string number = display.substr(colon + 1);
  number = number.substr(0, number.find('.'));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return {};
  return "/tmp/.X11-unix/X" + number;
}

// Whether bubblewrap makes its user namespace as this user (then it can
// also keep the sandbox from making more): not when it is installed setuid
// or the system allows none.
bool UserNamespacesForAll(const std::string& bwrap) {
  struct stat st{};
  if (::stat(bwrap.c_str(), &st) != 0 || (st.st_mode & S_ISUID)) return false;
  std::ifstream max("/proc/sys/user/max_user_namespaces");
  long n = 0;
  return max >> n && n > 0;
}

void CannotConfine(const std::string& why) {
  std::fprintf(stderr,
               "vellion: --safe cannot confine the publication on this machine: %s.\n"
               "vellion: To play it with the player's own checks only (no confinement by the system), run it with "
               "--safe-unconfined instead of --safe.\n",
               why.c_str());
}

pid_t gChild = -1;

void Forward(int sig) {
  if (gChild > 0) ::kill(gChild, sig);
}

// Whether Qt can draw through Wayland here (its platform plug-in).
bool QtHasWayland() {
  const std::string plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms/";
  return Exists(plugins + "libqwayland-generic.so") || Exists(plugins + "libqwayland-egl.so");
}

// Waits up to `ms` for the child `pid`; its status, or -1 (it is killed).
int WaitBounded(pid_t pid, int ms) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    int rc;
    while ((rc = ::poll(&p, 1, ms)) < 0 && errno == EINTR) {
    }
    ::close(fd);
    if (rc == 0) ::kill(pid, SIGKILL);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An untrusted cookie of the X server of `display` in `file` (for any host
// name: the sandbox has a name of its own), made with xauth through the
// user's own cookie.
bool MakeUntrustedCookie(const std::string& display, const std::string& file, std::string& why) {
  const std::string xauth = FindInPath("xauth");
  if (xauth.empty()) {
    why = "the program xauth (Debian package xauth) is not installed";
    return false;
  }
  const std::string made = file + ".made";
  // Made empty first: xauth would say that it does not exist yet.
  const int empty = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (empty >= 0) ::close(empty);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    // Unused for this long by any client, the server forgets the cookie.
    ::execl(xauth.c_str(), "xauth", "-q", "-f", made.c_str(), "generate", display.c_str(), ".", "untrusted",
            "timeout", "600", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const int status = pid > 0 ? WaitBounded(pid, 10000) : -1;
  std::string bytes;
  {
    std::ifstream in(made, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ::unlink(made.c_str());
  // Entries: family (2 bytes), then address, display number, protocol name
  // and cookie, each a 2-byte length and its bytes.
  bool whole = status == 0 && !bytes.empty();
  for (size_t at = 0; whole && at < bytes.size();) {
    bytes[at] = bytes[at + 1] = '\xFF';  // any host
    at += 2;
    for (int f = 0; f < 4 && whole; ++f) {
      if (at + 2 > bytes.size()) {
        whole = false;
        break;
      }
      const size_t n = static_cast<size_t>(static_cast<unsigned char>(bytes[at])) << 8 |
                       static_cast<unsigned char>(bytes[at + 1]);
      at += 2 + n;
      whole = at <= bytes.size();
    }
  }
  if (!whole) {
    why = status == 127 ? "xauth could not be started"
                        : "the X server gave none (it may lack the SECURITY extension, or did not answer)";
    return false;
  }
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  const bool written = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  if (fd >= 0) ::close(fd);
  if (!written) why = std::string("it could not be written: ") + std::strerror(errno);
  return written;
}

// The user's XDG folders: from user-dirs.dirs, else their usual names.
std::vector<std::string> UserFolders(const std::string& home) {
  std::vector<std::string> out;
  std::string config = Env("XDG_CONFIG_HOME");
  if (config.empty() || config[0] != '/') config = home + "/.config";
  std::ifstream dirs(config + "/user-dirs.dirs");
  std::string line;
  while (std::getline(dirs, line)) {
    const size_t eq = line.find('=');
    if (line.rfind("XDG_", 0) != 0 || eq == std::string::npos) continue;
    std::string v = line.substr(eq + 1);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
    if (!v.empty() && v[0] == '/') out.push_back(v);
  }
  for (const char* name : {"Desktop", "Downloads", "Documents", "Music", "Pictures", "Videos", "Public", "Templates"})
    out.push_back(home + "/" + name);
  return out;
}

}  // namespace

bool SharedFolder(const std::string& folder) {
  const std::string home = RealPath(Env("HOME"));
  const std::string user = Env("USER");
  const std::string uid = std::to_string(::getuid());
  std::vector<std::string> shared = {"/", "/tmp", "/var/tmp", "/home", "/root", "/usr", "/etc", "/mnt", "/media",
                                     "/run/media", "/dev/shm", "/run/user/" + uid};
  if (!user.empty()) shared.insert(shared.end(), {"/media/" + user, "/run/media/" + user});
  if (std::string r = RealPath(Env("TMPDIR")); !r.empty()) shared.push_back(r);
  if (!home.empty()) {
    // Above the home folder, and the home folder itself.
    if (Under(home, folder)) return true;
    for (const auto& f : UserFolders(home))
      if (std::string r = RealPath(f); !r.empty()) shared.push_back(r);
  }
  for (const auto& s : shared)
    if (folder == s || (!s.empty() && RealPath(s) == folder)) return true;
  return false;
}

bool ConfinedPackageAlone() {
  static const bool alone = SandboxState() == TSandboxState::Confined && !Env(kAloneVar).empty();
  return alone;
}

namespace {
}  // namespace

namespace {

// What both ways into the sandbox share: the mounts, the environment, and
// the run folder (locked by the launcher while the run lives).
struct TSandbox {
  std::string bwrap;
  std::vector<std::string> args;                             // bwrap's options, without the command
  std::vector<std::pair<std::string, std::string>> setEnv;  // inside
  std::vector<std::string> unsetEnv;
  std::string cwd, run;
  int lockFd = -1;
  int dataFd = -1;  // the data folder the run folder lies in, open
  int filterFd = -1;  // the system-call filter for bwrap (SandboxFilter.h)
};

// Checks, makes the run folder and lists what the sandbox shows. False with
// `status` when the run cannot go on.
bool Prepare(const TConfineRequest& r, TSandbox& box, int& status) {
  status = kCannotConfine;
  box.bwrap = FindInPath("bwrap");
  if (box.bwrap.empty()) {
    CannotConfine("bubblewrap (the program bwrap) is not installed");
    return false;
  }
  const std::string pkg = RealPath(r.packagePath);
  if (pkg.empty()) {
    std::fprintf(stderr, "vellion: %s: %s\n", r.packagePath.c_str(), std::strerror(errno));
    return false;
  }
  const std::string pubFolder = FolderOf(pkg);
  // A disc image is the publication's folder itself: the sandbox shows the
  // image (and a cue sheet's track file), never the folder it lies in.
  std::vector<std::string> discFiles;
  if (IsDiscImagePath(pkg)) {
    std::string why;
    auto image = TDiscImage::Open(pkg, why);
    if (!image) {
      std::fprintf(stderr, "vellion: %s: this disc image cannot be played: %s\n", r.packagePath.c_str(), why.c_str());
      return false;
    }
    for (const auto& f : image->HostFiles())
      if (std::string real = RealPath(f); !real.empty()) discFiles.push_back(real);
  }
  // A download lying among the user's other files plays with its package
  // file alone to see.
  const bool alone = discFiles.empty() && SharedFolder(pubFolder);
  const std::string exe = RealPath("/proc/self/exe");
  std::string data = SafeDataFolderFor(pkg);
  MakeFoldersFor(data);
  data = RealPath(data);
  if (data.empty()) {
    CannotConfine("the data folder " + SafeDataFolderFor(pkg) + " cannot be made");
    return false;
  }
  SweepStaleRunFolders(data);
  SweepStaleRunFolders(PrivateTempFolder());
  box.dataFd = ::open(data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  box.run = MakeRunFolderIn(data, box.lockFd);
  if (box.run.empty() || ::mkdir((box.run + "/tmp").c_str(), 0700) != 0) {
    CannotConfine("no run folder can be made in " + data);
    return false;
  }

  std::string why;
  box.filterFd = SandboxFilterFd(why);
  if (box.filterFd < 0) {
    CannotConfine(why);
    return false;
  }

  std::vector<std::string>& a = box.args;
  a = {box.bwrap, "--unshare-all", "--die-with-parent", "--new-session", "--seccomp", std::to_string(box.filterFd)};
  // No user namespace can be made inside (the filter refuses them too).
  if (UserNamespacesForAll(box.bwrap)) a.insert(a.end(), {"--unshare-user", "--disable-userns"});
  // The system: programs, libraries, Qt's data, fonts and their caches, the
  // sound theme, the system's settings.
  a.insert(a.end(), {"--ro-bind", "/usr", "/usr", "--ro-bind", "/etc", "/etc"});
  for (const char* top : {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"}) {
    if (IsLink(top)) {
      char target[PATH_MAX];
      const ssize_t n = ::readlink(top, target, sizeof target - 1);
      if (n > 0) a.insert(a.end(), {"--symlink", std::string(target, static_cast<size_t>(n)), top});
    } else if (Exists(top)) {
      a.insert(a.end(), {"--ro-bind", top, top});
    }
  }
  a.insert(a.end(), {"--ro-bind-try", "/var/cache/fontconfig", "/var/cache/fontconfig", "--proc", "/proc"});
  // /dev: the harmless devices alone, on a small file system of its own;
  // shared memory (the web engine's renderers draw through it) within a
  // size, so that it cannot take the machine's memory outside every budget.
  a.insert(a.end(), {"--size", std::to_string(kDevBytes), "--tmpfs", "/dev"});
  for (const char* dev : {"/dev/null", "/dev/zero", "/dev/full", "/dev/random", "/dev/urandom"})
    a.insert(a.end(), {"--dev-bind", dev, dev});
  a.insert(a.end(), {"--symlink", "/proc/self/fd", "/dev/fd", "--symlink", "/proc/self/fd/0", "/dev/stdin",
                     "--symlink", "/proc/self/fd/1", "/dev/stdout", "--symlink", "/proc/self/fd/2", "/dev/stderr",
                     "--size", std::to_string(kShmBytes), "--tmpfs", "/dev/shm"});
  if (!r.headless) AddGraphicsCards(a);

  TMounts m;
  m.Add("--bind", box.run + "/tmp", "/tmp");
  m.Add("--ro-bind", exe);
  for (const auto& lib : MappedFilesOutsideUsr())
    if (lib != exe) m.Add("--ro-bind-try", lib);
  // The movie player's files beside the program (objects/ObjFlash.cpp).
  const std::string exeFolder = FolderOf(exe);
  // The program's modules (app/ProgramModules.h: the web engine's, the sound
  // system's, the network's, the JavaScript engine's), loaded inside the
  // sandbox when the run first needs them: beside the player (which lies in
  // the modules' folder), or in ../lib/vellion beside a player started from
  // elsewhere.
  if (exeFolder.ends_with("/lib/vellion")) m.Add("--ro-bind", exeFolder);
  if (std::string f = RealPath(exeFolder + "/../lib/vellion"); !f.empty()) m.Add("--ro-bind", f);
  for (const std::string rel : {"/../share/vellion/ruffle", "/../ruffle", "/../../ruffle"})
    if (std::string f = RealPath(exeFolder + rel); !f.empty()) m.Add("--ro-bind", f);
  if (std::string f = RealPath(Env("VL_RUFFLE_DIR")); !f.empty()) m.Add("--ro-bind", f);
  // A font configuration chosen for this run (the headless runs' pinned
  // fonts), with the folder it lies in (its fonts and included files).
  if (std::string f = RealPath(Env("FONTCONFIG_FILE")); !f.empty()) {
    m.Add("--ro-bind", f);
    if (!Under(f, "/usr") && !Under(f, "/etc")) m.Add("--ro-bind", FolderOf(f));
  }
  if (std::string f = RealPath(Env("FONTCONFIG_PATH")); !f.empty()) m.Add("--ro-bind", f);
  if (std::string f = RealPath(Env("VL_SOUNDFONT")); !f.empty()) m.Add("--ro-bind", f);

  if (discFiles.empty()) m.Add("--ro-bind", alone ? pkg : pubFolder);
  for (const auto& f : discFiles) m.Add("--ro-bind", f);
  m.Add("--bind", data);
  // The files of the command line: the script is read, the trace, the
  // variables and the screenshot are written (made here, so that the file
  // itself, and nothing beside it, is shown inside).
  if (std::string f = RealPath(r.scriptPath); !f.empty()) m.Add("--ro-bind", f);
  std::vector<const std::string*> outputs = {&r.tracePath, &r.dumpVarsPath, &r.screenshotPath};
  for (const auto& more : r.moreOutputs) outputs.push_back(&more);
  for (const std::string* out : outputs) {
    if (out->empty()) continue;
    const std::string abs = Absolute(*out);
    const int fd = ::open(abs.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
    if (std::string f = RealPath(abs); !f.empty()) m.Add("--bind", f, abs);
  }

  // A runtime folder of its own, with the display's socket and nothing else.
  const std::string runtime = "/run/user/" + std::to_string(::getuid());
  box.setEnv = {{kRunVar, box.run}, {kDataVar, data}, {"TMPDIR", "/tmp"}, {"XDG_RUNTIME_DIR", runtime}};
  if (alone) box.setEnv.push_back({kAloneVar, "1"});
  // Neither the session's bus nor the audio server: both would do for the
  // publication what the sandbox refuses (start programs, reach the network).
  box.setEnv.insert(box.setEnv.end(), {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null/no-bus"},
                                       {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/dev/null/no-bus"},
                                       {"PULSE_SERVER", "unix:/dev/null/no-sound"},
                                       {"NO_AT_BRIDGE", "1"}});
  // The web engine's own sandbox is made of new user namespaces, which the
  // filter refuses: its renderers run inside this one instead, under the
  // same filter.
  box.setEnv.push_back({"QTWEBENGINE_DISABLE_SANDBOX", "1"});
  box.unsetEnv = {"AT_SPI_BUS_ADDRESS", "SSH_AUTH_SOCK", "GPG_AGENT_INFO", "SESSION_MANAGER"};
  if (!r.headless) {
    // The display: never one that trusts the publication. On a Wayland
    // session, the Wayland platform, whose clients cannot see or steer
    // each other, and no X socket at all; on X11, a cookie of its own that
    // the X server marks untrusted (its SECURITY extension, as `ssh -X`
    // does), so that XTEST, RECORD, reading other programs' windows and
    // sending them events are refused by the server. The user's cookies
    // are never shown.
    const std::string x = Env("DISPLAY");
    const std::string wl = Env("WAYLAND_DISPLAY");
    const std::string wlSock = wl.empty() ? std::string() : wl[0] == '/' ? wl : Env("XDG_RUNTIME_DIR") + "/" + wl;
    if (!wl.empty() && Exists(wlSock) && QtHasWayland()) {
      m.Add("--ro-bind", wlSock, wl[0] == '/' ? wlSock : runtime + "/" + wl);
      box.setEnv.push_back({"QT_QPA_PLATFORM", "wayland"});
      box.unsetEnv.push_back("DISPLAY");
    } else if (!x.empty()) {
      const std::string sock = X11Socket(x);
      if (sock.empty() || !Exists(sock)) {
        CannotConfine("the display " + x + " is not reached through a local socket, and a confined run reaches "
                      "nothing else");
        return false;
      }
      const std::string cookie = box.run + "/Xauthority";
      std::string why;
      if (!MakeUntrustedCookie(x, cookie, why)) {
        std::fprintf(stderr,
                     "vellion: --safe: a window on the X display %s would let the publication read the screen and "
                     "type into other programs' windows, and no untrusted cookie could be made to stop it: %s.\n"
                     "vellion: Play it with --headless, or on a Wayland session, or with --safe-unconfined (the "
                     "player's own checks only).\n",
                     x.c_str(), why.c_str());
        return false;
      }
      m.Add("--ro-bind", sock);
      box.setEnv.push_back({"XAUTHORITY", cookie});
    }
  }
  a.insert(a.end(), {"--perms", "0700", "--dir", runtime});
  m.AppendTo(a);
  box.cwd = Cwd();
  a.insert(a.end(), {"--dir", box.cwd, "--remount-ro", "/"});
  return true;
}

// Removes the run folder: only once no process of the sandbox lives (see
// EndSandbox), and relative to the data folder's descriptor, never by path.
void Release(TSandbox& box) {
  if (box.filterFd >= 0) ::close(box.filterFd);
  box.filterFd = -1;
  if (!box.run.empty() && box.dataFd >= 0) RemoveTreeAt(box.dataFd, box.run.substr(box.run.rfind('/') + 1));
  if (box.lockFd >= 0) ::close(box.lockFd);
  if (box.dataFd >= 0) ::close(box.dataFd);
  box.run.clear();
  box.lockFd = box.dataFd = -1;
}

struct TForward {
  struct sigaction keep[3];
  TForward(pid_t child) {
    gChild = child;
    struct sigaction forward{};
    forward.sa_handler = Forward;
    sigemptyset(&forward.sa_mask);
    const int sigs[3] = {SIGINT, SIGTERM, SIGHUP};
    for (int i = 0; i < 3; ++i) ::sigaction(sigs[i], &forward, &keep[i]);
  }
  ~TForward() {
    const int sigs[3] = {SIGINT, SIGTERM, SIGHUP};
    for (int i = 0; i < 3; ++i) ::sigaction(sigs[i], &keep[i], nullptr);
    gChild = -1;
  }
};

int WaitStatus(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return kCannotConfine;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : kCannotConfine;
}

int PidFd(pid_t pid) { return pid > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1; }

// Ends every process of the sandbox and returns once they are gone: code
// inside (a decoder's bug, a renderer) may outlive the player, or stop the
// helper, and must not be able to move things in the run folder while it
// is removed. Killing the first process of the sandbox's process-id
// namespace makes the kernel kill every other one in it, and that process
// is reported ended only after they all were; then bwrap, our child, is
// reaped.
void EndSandbox(int initFd, pid_t bwrap) {
  if (initFd >= 0) {
    ::syscall(SYS_pidfd_send_signal, initFd, SIGKILL, nullptr, 0);
    pollfd p{initFd, POLLIN, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    ::close(initFd);
  }
  if (bwrap > 0) {
    ::kill(bwrap, SIGKILL);
    WaitStatus(bwrap);
  }
}

// In the child that becomes bwrap: the filter's descriptor is handed on,
// read from its start (an earlier bwrap may have read it).
[[noreturn]] void ExecBwrap(std::vector<std::string> args, int filterFd) {
  if (filterFd >= 0) {
    ::lseek(filterFd, 0, SEEK_SET);
    ::fcntl(filterFd, F_SETFD, 0);
  }
  std::vector<char*> cargs;
  for (auto& s : args) cargs.push_back(s.data());
  cargs.push_back(nullptr);
  ::execv(cargs[0], cargs.data());
  std::fprintf(stderr, "vellion: cannot start %s: %s\n", cargs[0], std::strerror(errno));
  ::_exit(127);
}

// Reads bwrap's report on `fd` until its end; the sandbox's first process
// (its pid as seen here), or -1 when bwrap could not make the sandbox.
pid_t ReadInfo(int fd) {
  std::string info;
  char buf[256];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      info.append(buf, static_cast<size_t>(n));
      if (info.find('}') != std::string::npos) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  const size_t at = info.find("\"child-pid\":");
  return at == std::string::npos ? -1 : static_cast<pid_t>(std::atol(info.c_str() + at + 12));
}

// The confined run's standard descriptors: its input is /dev/null and its
// output goes through pipes this launcher copies to its own, so nothing
// inside holds the user's terminal (where it could type, with TIOCSTI, or
// read what the user types). Copied to a terminal, the output's control
// characters are escaped (runtime/Printable.h).
class TRelay {
 public:
  bool Open() { return ::pipe2(out_, O_CLOEXEC) == 0 && ::pipe2(err_, O_CLOEXEC) == 0; }
  // In a child: 0 is /dev/null, 1 and 2 the pipes.
  void InChild() {
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) ::dup2(null, 0);
    if (out_[1] >= 0) ::dup2(out_[1], 1);
    if (err_[1] >= 0) ::dup2(err_[1], 2);
    for (int fd : {null, out_[0], out_[1], err_[0], err_[1]})
      if (fd > 2) ::close(fd);
    out_[0] = out_[1] = err_[0] = err_[1] = -1;
  }
  // Once every child that writes has been made.
  void CloseWriteEnds() {
    for (int* fd : {&out_[1], &err_[1]})
      if (*fd >= 0) {
        ::close(*fd);
        *fd = -1;
      }
  }
  // Copies until the process of `pidFd` (-1: none) has ended and what it
  // wrote is read; what processes it left inside still write is dropped.
  void Run(int pidFd) {
    CloseWriteEnds();
    struct sigaction ignore{}, keepPipe{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &keepPipe);
    bool ended = pidFd < 0;
    while (!ended && (out_[0] >= 0 || err_[0] >= 0)) {
      pollfd p[3] = {{out_[0], POLLIN, 0}, {err_[0], POLLIN, 0}, {pidFd, POLLIN, 0}};
      if (::poll(p, 3, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (p[0].revents) Copy(out_[0], 1, outText_);
      if (p[1].revents) Copy(err_[0], 2, errText_);
      ended = p[2].revents != 0;
    }
    if (!ended && pidFd >= 0) {
      pollfd p{pidFd, POLLIN, 0};
      while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
      }
    }
    // What is left in the pipes, without waiting for more.
    for (int* fd : {&out_[0], &err_[0]})
      if (*fd >= 0) ::fcntl(*fd, F_SETFL, O_NONBLOCK);
    while (out_[0] >= 0 && Copy(out_[0], 1, outText_)) {
    }
    while (err_[0] >= 0 && Copy(err_[0], 2, errText_)) {
    }
    Write(1, outText_.Finish());
    Write(2, errText_.Finish());
    for (int* fd : {&out_[0], &err_[0]})
      if (*fd >= 0) {
        ::close(*fd);
        *fd = -1;
      }
    if (pidFd >= 0) ::close(pidFd);
    ::sigaction(SIGPIPE, &keepPipe, nullptr);
  }

 private:
  static void Write(int to, const std::string& bytes) {
    for (size_t at = 0; at < bytes.size();) {
      const ssize_t n = ::write(to, bytes.data() + at, bytes.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // the user's side is gone: the rest is dropped
      at += static_cast<size_t>(n);
    }
  }
  // One read; false at the end of the pipe (then closed) or when nothing
  // waits.
  static bool Copy(int& from, int to, TPrintableStream& text) {
    char buf[65536];
    const ssize_t n = ::read(from, buf, sizeof buf);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) {
      if (n == 0 || errno != EAGAIN) {
        ::close(from);
        from = -1;
      }
      return false;
    }
    const std::string_view bytes(buf, static_cast<size_t>(n));
    Write(to, ::isatty(to) ? text.Add(bytes) : std::string(bytes));
    return true;
  }

  int out_[2] = {-1, -1}, err_[2] = {-1, -1};
  TPrintableStream outText_, errText_;
};

// The way that starts the program again: bwrap runs this same program with
// the same arguments inside. Every library is loaded a second time.
int Reexec(TSandbox& box, int argc, char** argv) {
  std::vector<std::string> a = box.args;
  for (const auto& [k, v] : box.setEnv) a.insert(a.end(), {"--setenv", k, v});
  for (const auto& k : box.unsetEnv) a.insert(a.end(), {"--unsetenv", k});
  int info[2];
  if (::pipe2(info, O_CLOEXEC) != 0) {
    CannotConfine(std::string("no pipe: ") + std::strerror(errno));
    Release(box);
    return kCannotConfine;
  }
  a.insert(a.end(), {"--chdir", box.cwd, "--info-fd", std::to_string(info[1]), "--", RealPath("/proc/self/exe")});
  for (int i = 1; i < argc; ++i) a.push_back(argv[i]);
  TRelay relay;
  if (!relay.Open()) {
    CannotConfine(std::string("no pipe: ") + std::strerror(errno));
    Release(box);
    return kCannotConfine;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // the sandbox ends with its launcher
    relay.InChild();
    ::fcntl(info[1], F_SETFD, 0);
    ExecBwrap(a, box.filterFd);
  }
  ::close(info[1]);
  TForward forward(child);
  relay.CloseWriteEnds();
  const pid_t started = child > 0 ? ReadInfo(info[0]) : -1;
  const int initFd = PidFd(started);
  ::close(info[0]);
  relay.Run(PidFd(child));
  const int status = child > 0 ? WaitStatus(child) : kCannotConfine;
  EndSandbox(initFd, -1);
  Release(box);
  if (started <= 0) {
    CannotConfine("bubblewrap could not make its sandbox (its message is above; the system may not allow user "
                  "namespaces)");
    return kCannotConfine;
  }
  return status;
}

// Drops every capability the joining gave, for good.
bool DropCapabilities() {
  for (int c = 0; c < 64; ++c) ::prctl(PR_CAPBSET_DROP, c, 0, 0, 0);
  ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[2] = {};
  if (::syscall(SYS_capset, &head, none) != 0) return false;
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
}

bool SameNamespace(int fd, const std::string& ours) {
  struct stat a{}, b{};
  return ::fstat(fd, &a) == 0 && ::stat(ours.c_str(), &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

// Moves this (single-threaded) process into the namespaces of `pid`: first
// the user namespace that owns them (which gives the rights to join them),
// then the others, the mount namespace last but one (which makes the
// sandbox's root ours), and last the user namespace `pid` itself runs in
// (bubblewrap nests one inside the first when it maps the user's id). The
// pid namespace takes effect for the children made afterwards.
bool JoinNamespaces(pid_t pid, std::string& why) {
  struct TNs {
    const char* name;
    int type;
    int fd;
  } ns[] = {{"ipc", CLONE_NEWIPC, -1},       {"uts", CLONE_NEWUTS, -1}, {"net", CLONE_NEWNET, -1},
            {"cgroup", CLONE_NEWCGROUP, -1}, {"pid", CLONE_NEWPID, -1}, {"mnt", CLONE_NEWNS, -1},
            {"user", CLONE_NEWUSER, -1}};
  bool ok = true;
  for (auto& n : ns) {
    const std::string theirs = "/proc/" + std::to_string(pid) + "/ns/" + n.name;
    n.fd = ::open(theirs.c_str(), O_RDONLY | O_CLOEXEC);
    if (n.fd < 0) {
      ok = false;
      why = theirs + ": " + std::strerror(errno);
    } else if (SameNamespace(n.fd, std::string("/proc/self/ns/") + n.name)) {
      ::close(n.fd);  // shared with us: nothing to join
      n.fd = -1;
    }
  }
  const int mnt = ns[5].fd;
  int owner = ok && mnt >= 0 ? ::ioctl(mnt, NS_GET_USERNS) : -1;
  if (owner >= 0 && SameNamespace(owner, "/proc/self/ns/user")) {
    ::close(owner);
    owner = -1;
  }
  if (ok && owner >= 0 && ::setns(owner, CLONE_NEWUSER) != 0) {
    ok = false;
    why = std::string("joining its user namespace: ") + std::strerror(errno);
  }
  if (owner >= 0) ::close(owner);
  for (auto& n : ns) {
    // The last user namespace may be the owner just joined.
    if (ok && n.fd >= 0 && ::setns(n.fd, n.type) != 0 && !(n.type == CLONE_NEWUSER && errno == EINVAL)) {
      ok = false;
      why = std::string("joining its ") + n.name + " namespace: " + std::strerror(errno);
    }
    if (n.fd >= 0) ::close(n.fd);
  }
  return ok;
}

// The way that keeps this process: bwrap makes the sandbox around a small
// helper (`cat`, which lives as long as this launcher keeps its input
// open); a child of the launcher joins the sandbox's namespaces, drops every
// capability and makes the player's process, which plays. The program's
// libraries, loaded already, are not loaded again.
// Returns true in the player's process (now confined); false elsewhere with
// the status to end with, or with `fallBack` when joining is not possible
// on this machine (the other way may still be).
bool Join(TSandbox& box, int& status, bool& fallBack) {
  fallBack = false;
  status = kCannotConfine;
  int info[2], in[2], out[2], joined[2];
  TRelay relay;
  if (::pipe2(info, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
      ::pipe2(joined, O_CLOEXEC) != 0 || !relay.Open()) {
    fallBack = true;
    return false;
  }
  std::vector<std::string> a = box.args;
  a.insert(a.end(), {"--info-fd", std::to_string(info[1]), "--", "/usr/bin/cat"});
  const pid_t helper = ::fork();
  if (helper == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    relay.InChild();  // bwrap's messages, and no terminal inside
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::fcntl(info[1], F_SETFD, 0);
    ExecBwrap(a, box.filterFd);
  }
  ::close(info[1]);
  ::close(in[0]);
  ::close(out[1]);
  // The helper echoes a byte once the sandbox is up and it runs inside (the
  // byte waits in the pipe meanwhile); bwrap's report is there by then.
  char c = 'x';
  struct sigaction ignore{}, keepPipe{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &keepPipe);  // bwrap may have ended already
  const bool echoed = helper > 0 && ::write(in[1], &c, 1) == 1 && ::read(out[0], &c, 1) == 1;
  ::sigaction(SIGPIPE, &keepPipe, nullptr);
  const pid_t first = echoed ? ReadInfo(info[0]) : -1;
  const bool up = first > 0;
  const int initFd = PidFd(first);
  ::close(info[0]);
  ::close(out[0]);
  if (!up) {
    ::close(in[1]);
    EndSandbox(initFd, helper);
    relay.Run(-1);
    Release(box);
    CannotConfine("bubblewrap could not make its sandbox (its message is above; the system may not allow user "
                  "namespaces)");
    return false;
  }

  const pid_t joiner = ::fork();
  if (joiner == 0) {
    relay.InChild();
    ::close(in[1]);  // only the launcher keeps the helper alive
    ::close(joined[0]);
    ::close(box.lockFd);  // the launcher holds the run folder's lock
    box.lockFd = -1;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::string why;
    // A clock namespace of its own for the processes made from here on,
    // where the kernel has them.
    const bool joinedAll = JoinNamespaces(first, why);
    if (joinedAll) ::unshare(CLONE_NEWTIME);
    if (!joinedAll || ::chdir(box.cwd.c_str()) != 0 || !DropCapabilities() ||
        !ApplySandboxFilter(why)) {
      if (why.empty()) why = std::strerror(errno);
      const ssize_t n = ::write(joined[1], why.data(), why.size());
      (void)n;
      ::_exit(kCannotConfine);
    }
    ::setsid();  // no way to type into the terminal it came from
    for (const auto& [k, v] : box.setEnv) ::setenv(k.c_str(), v.c_str(), 1);
    for (const auto& k : box.unsetEnv) ::unsetenv(k.c_str());
    const ssize_t n = ::write(joined[1], "", 1);
    (void)n;
    ::close(joined[1]);
    const pid_t player = ::fork();
    if (player == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      return true;  // plays, confined
    }
    TForward forward(player);
    const int st = player > 0 ? WaitStatus(player) : kCannotConfine;
    std::fflush(nullptr);
    ::_exit(st);
  }
  ::close(joined[1]);
  std::string report;
  char buf[512];
  for (ssize_t n; (n = ::read(joined[0], buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    report.append(buf, static_cast<size_t>(n));
    if (!report.empty() && report[0] == '\0') break;
  }
  ::close(joined[0]);
  if (joiner <= 0 || report.empty() || report[0] != '\0') {
    if (joiner > 0) WaitStatus(joiner);
    ::close(in[1]);
    EndSandbox(initFd, helper);
    relay.Run(-1);
    // The sandbox stands but this process cannot enter it (a setuid
    // bubblewrap without user namespaces): the other way may still work.
    fallBack = true;
    return false;
  }
  {
    TForward forward(joiner);
    relay.Run(PidFd(joiner));
    status = WaitStatus(joiner);
  }
  ::close(in[1]);
  EndSandbox(initFd, helper);
  Release(box);
  return false;
}

}  // namespace

bool EnterSandbox(const TConfineRequest& r, int argc, char** argv, int& status) {
  TSandbox box;
  if (!Prepare(r, box, status)) {
    Release(box);
    return false;
  }
  bool fallBack = false;
  if (Join(box, status, fallBack)) return true;
  if (!fallBack) return false;
  status = Reexec(box, argc, argv);
  return false;
}

TSandboxState SandboxState() {
  if (Env(kRunVar).empty()) return TSandboxState::None;
  // Told so by the environment: believed only when this process has no
  // way out but its own loopback.
  std::ifstream dev("/proc/net/dev");
  std::string line;
  int lines = 0;
  while (std::getline(dev, line)) {
    if (++lines <= 2) continue;
    std::istringstream in(line);
    std::string name;
    in >> name;
    if (name != "lo:") return TSandboxState::Broken;
  }
  return lines >= 2 && !Env(kDataVar).empty() ? TSandboxState::Confined : TSandboxState::Broken;
}

const std::string& ConfinedRunFolder() {
  static const std::string f = SandboxState() == TSandboxState::Confined ? Env(kRunVar) : std::string();
  return f;
}

const std::string& ConfinedDataFolder() {
  static const std::string f = SandboxState() == TSandboxState::Confined ? Env(kDataVar) : std::string();
  return f;
}

}  // namespace vl
