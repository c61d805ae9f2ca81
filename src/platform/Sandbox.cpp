#include "platform/Sandbox.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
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
#include <set>
#include <sstream>
#include <vector>

#include "platform/PrivateTemp.h"
#include "platform/SafeMode.h"

namespace vl {
namespace {

// What the launcher tells the confined run (and nothing else reads).
constexpr char kRunVar[] = "VELLION_SANDBOX_RUN";
constexpr char kDataVar[] = "VELLION_SANDBOX_DATA";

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

// `bwrap` in PATH (the user's own choice of programs, as for any other).
std::string FindBwrap() {
  std::string path = Env("PATH");
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = path.find(':', pos);
    if (end == std::string::npos) end = path.size();
    const std::string dir = path.substr(pos, end - pos);
    pos = end + 1;
    if (dir.empty()) continue;
    const std::string candidate = dir + "/bwrap";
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

// The folders a publication may not lie in: it would read all they hold.
bool TooWide(const std::string& folder) {
  std::vector<std::string> wide = {"/", "/tmp", "/var/tmp", "/home", "/root", "/usr", "/etc"};
  for (const char* v : {"HOME", "TMPDIR"})
    if (std::string r = RealPath(Env(v)); !r.empty()) wide.push_back(r);
  for (const auto& w : wide)
    if (folder == w) return true;
  // Nor above the user's home folder.
  const std::string home = RealPath(Env("HOME"));
  return !home.empty() && Under(home, folder);
}

}  // namespace

int PlayConfined(const TConfineRequest& r, int argc, char** argv) {
  const std::string bwrap = FindBwrap();
  if (bwrap.empty()) {
    CannotConfine("bubblewrap (the program bwrap) is not installed");
    return kCannotConfine;
  }
  const std::string pkg = RealPath(r.packagePath);
  if (pkg.empty()) {
    std::fprintf(stderr, "vellion: %s: %s\n", r.packagePath.c_str(), std::strerror(errno));
    return kCannotConfine;
  }
  const std::string pubFolder = FolderOf(pkg);
  if (TooWide(pubFolder)) {
    std::fprintf(stderr,
                 "vellion: --safe: the publication lies in %s, which holds more than the publication: a safe run "
                 "can read the whole folder of its publication. Move the publication into a folder of its own.\n",
                 pubFolder.c_str());
    return kCannotConfine;
  }
  const std::string exe = RealPath("/proc/self/exe");
  std::string data = SafeDataFolderFor(pkg);
  MakeFoldersFor(data);
  data = RealPath(data);
  if (data.empty()) {
    CannotConfine("the data folder " + SafeDataFolderFor(pkg) + " cannot be made");
    return kCannotConfine;
  }
  SweepStaleRunFolders(data);
  SweepStaleRunFolders(PrivateTempFolder());
  int lockFd = -1;
  const std::string run = MakeRunFolderIn(data, lockFd);
  if (run.empty() || ::mkdir((run + "/tmp").c_str(), 0700) != 0) {
    CannotConfine("no run folder can be made in " + data);
    return kCannotConfine;
  }

  std::vector<std::string> a = {bwrap, "--unshare-all", "--die-with-parent", "--new-session"};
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
  a.insert(a.end(), {"--ro-bind-try", "/var/cache/fontconfig", "/var/cache/fontconfig", "--proc", "/proc", "--dev",
                     "/dev", "--tmpfs", "/dev/shm"});
  if (!r.headless) {
    // Drawing on the graphics card, as the desktop's programs do.
    a.insert(a.end(), {"--dev-bind-try", "/dev/dri", "/dev/dri", "--ro-bind-try", "/sys", "/sys"});
  }

  TMounts m;
  m.Add("--bind", run + "/tmp", "/tmp");
  m.Add("--ro-bind", exe);
  for (const auto& lib : MappedFilesOutsideUsr())
    if (lib != exe) m.Add("--ro-bind-try", lib);
  // The movie player's files beside the program (objects/ObjFlash.cpp).
  const std::string exeFolder = FolderOf(exe);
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

  m.Add("--ro-bind", pubFolder);
  m.Add("--bind", data);
  // The files of the command line: the script is read, the trace, the
  // variables and the screenshot are written (made here, so that the file
  // itself, and nothing beside it, is shown inside).
  if (std::string f = RealPath(r.scriptPath); !f.empty()) m.Add("--ro-bind", f);
  for (const std::string* out : {&r.tracePath, &r.dumpVarsPath, &r.screenshotPath}) {
    if (out->empty()) continue;
    const std::string abs = Absolute(*out);
    const int fd = ::open(abs.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
    if (std::string f = RealPath(abs); !f.empty()) m.Add("--bind", f, abs);
  }

  std::vector<std::string> env = {"--setenv", kRunVar, run, "--setenv", kDataVar, data, "--setenv", "TMPDIR", "/tmp"};
  // Neither the session's bus nor the audio server: both would do for the
  // publication what the sandbox refuses (start programs, reach the network).
  env.insert(env.end(), {"--setenv", "DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null/no-bus", "--setenv",
                         "DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/dev/null/no-bus", "--setenv", "PULSE_SERVER",
                         "unix:/dev/null/no-sound", "--setenv", "NO_AT_BRIDGE", "1", "--unsetenv", "AT_SPI_BUS_ADDRESS",
                         "--unsetenv", "SSH_AUTH_SOCK", "--unsetenv", "GPG_AGENT_INFO", "--unsetenv",
                         "SESSION_MANAGER"});
  // A runtime folder of its own, with the display's socket and nothing else.
  const std::string runtime = "/run/user/" + std::to_string(::getuid());
  std::vector<std::string> display;
  if (!r.headless) {
    const std::string x = Env("DISPLAY");
    const std::string wl = Env("WAYLAND_DISPLAY");
    bool reached = false;
    if (!wl.empty()) {
      const std::string sock = wl[0] == '/' ? wl : Env("XDG_RUNTIME_DIR") + "/" + wl;
      if (Exists(sock)) {
        m.Add("--ro-bind", sock, wl[0] == '/' ? sock : runtime + "/" + wl);
        reached = true;
      }
    }
    if (!x.empty()) {
      const std::string sock = X11Socket(x);
      if (!sock.empty() && Exists(sock)) {
        m.Add("--ro-bind", sock);
        std::string auth = Env("XAUTHORITY");
        if (auth.empty() && !Env("HOME").empty()) auth = Env("HOME") + "/.Xauthority";
        if (Exists(auth)) m.Add("--ro-bind", auth);
        reached = true;
      } else if (!reached) {
        CannotConfine("the display " + x + " is not reached through a local socket, and a confined run reaches "
                      "nothing else");
        ::close(lockFd);
        RemoveTree(run);
        return kCannotConfine;
      }
    }
  }
  a.insert(a.end(), {"--perms", "0700", "--dir", runtime});
  m.AppendTo(a);
  a.insert(a.end(), env.begin(), env.end());
  a.insert(a.end(), {"--setenv", "XDG_RUNTIME_DIR", runtime});
  const std::string cwd = Cwd();
  a.insert(a.end(), {"--dir", cwd, "--chdir", cwd, "--remount-ro", "/"});

  int info[2];
  if (::pipe2(info, O_CLOEXEC) != 0) {
    CannotConfine(std::string("no pipe: ") + std::strerror(errno));
    return kCannotConfine;
  }
  a.insert(a.end(), {"--info-fd", std::to_string(info[1]), "--", exe});
  for (int i = 1; i < argc; ++i) a.push_back(argv[i]);

  struct sigaction forward{}, keepInt{}, keepTerm{}, keepHup{};
  forward.sa_handler = Forward;
  sigemptyset(&forward.sa_mask);
  ::sigaction(SIGINT, &forward, &keepInt);
  ::sigaction(SIGTERM, &forward, &keepTerm);
  ::sigaction(SIGHUP, &forward, &keepHup);

  const pid_t child = ::fork();
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // the sandbox ends with its launcher
    ::fcntl(info[1], F_SETFD, 0);
    std::vector<char*> cargs;
    for (auto& s : a) cargs.push_back(s.data());
    cargs.push_back(nullptr);
    ::execv(bwrap.c_str(), cargs.data());
    std::fprintf(stderr, "vellion: cannot start %s: %s\n", bwrap.c_str(), std::strerror(errno));
    ::_exit(127);
  }
  ::close(info[1]);
  gChild = child;
  std::string started;
  char buf[256];
  for (;;) {
    const ssize_t n = ::read(info[0], buf, sizeof buf);
    if (n > 0) {
      started.append(buf, static_cast<size_t>(n));
      if (started.find('}') != std::string::npos) break;  // the sandbox is up
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  ::close(info[0]);
  int status = 0;
  while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  gChild = -1;
  ::sigaction(SIGINT, &keepInt, nullptr);
  ::sigaction(SIGTERM, &keepTerm, nullptr);
  ::sigaction(SIGHUP, &keepHup, nullptr);
  RemoveTree(run);
  ::close(lockFd);
  if (started.find("child-pid") == std::string::npos) {
    CannotConfine("bubblewrap could not make its sandbox (its message is above; the system may not allow user "
                  "namespaces)");
    return kCannotConfine;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : kCannotConfine;
}

TSandboxState SandboxState() {
  static const TSandboxState state = [] {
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
  }();
  return state;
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
