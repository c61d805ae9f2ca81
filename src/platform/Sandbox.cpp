#include "platform/Sandbox.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/nsfs.h>
#include <sys/ioctl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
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
#include "runtime/DiscImage.h"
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
};

// Checks, makes the run folder and lists what the sandbox shows. False with
// `status` when the run cannot go on.
bool Prepare(const TConfineRequest& r, TSandbox& box, int& status) {
  status = kCannotConfine;
  box.bwrap = FindBwrap();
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
  if (discFiles.empty() && TooWide(pubFolder)) {
    std::fprintf(stderr,
                 "vellion: --safe: the publication lies in %s, which holds more than the publication: a safe run "
                 "can read the whole folder of its publication. Move the publication into a folder of its own.\n",
                 pubFolder.c_str());
    return false;
  }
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
  box.run = MakeRunFolderIn(data, box.lockFd);
  if (box.run.empty() || ::mkdir((box.run + "/tmp").c_str(), 0700) != 0) {
    CannotConfine("no run folder can be made in " + data);
    return false;
  }

  std::vector<std::string>& a = box.args;
  a = {box.bwrap, "--unshare-all", "--die-with-parent", "--new-session"};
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

  if (discFiles.empty()) m.Add("--ro-bind", pubFolder);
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
  // Neither the session's bus nor the audio server: both would do for the
  // publication what the sandbox refuses (start programs, reach the network).
  box.setEnv.insert(box.setEnv.end(), {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null/no-bus"},
                                       {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/dev/null/no-bus"},
                                       {"PULSE_SERVER", "unix:/dev/null/no-sound"},
                                       {"NO_AT_BRIDGE", "1"}});
  box.unsetEnv = {"AT_SPI_BUS_ADDRESS", "SSH_AUTH_SOCK", "GPG_AGENT_INFO", "SESSION_MANAGER"};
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
        return false;
      }
    }
  }
  a.insert(a.end(), {"--perms", "0700", "--dir", runtime});
  m.AppendTo(a);
  box.cwd = Cwd();
  a.insert(a.end(), {"--dir", box.cwd, "--remount-ro", "/"});
  return true;
}

void Release(TSandbox& box) {
  if (!box.run.empty()) RemoveTree(box.run);
  if (box.lockFd >= 0) ::close(box.lockFd);
  box.run.clear();
  box.lockFd = -1;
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

[[noreturn]] void ExecBwrap(std::vector<std::string> args) {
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
  const pid_t child = ::fork();
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // the sandbox ends with its launcher
    ::fcntl(info[1], F_SETFD, 0);
    ExecBwrap(a);
  }
  ::close(info[1]);
  TForward forward(child);
  const pid_t started = child > 0 ? ReadInfo(info[0]) : -1;
  ::close(info[0]);
  const int status = child > 0 ? WaitStatus(child) : kCannotConfine;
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
  if (::pipe2(info, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
      ::pipe2(joined, O_CLOEXEC) != 0) {
    fallBack = true;
    return false;
  }
  std::vector<std::string> a = box.args;
  a.insert(a.end(), {"--info-fd", std::to_string(info[1]), "--", "/usr/bin/cat"});
  const pid_t helper = ::fork();
  if (helper == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::fcntl(info[1], F_SETFD, 0);
    ExecBwrap(a);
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
  ::close(info[0]);
  ::close(out[0]);
  if (!up) {
    ::close(in[1]);
    if (helper > 0) WaitStatus(helper);
    Release(box);
    CannotConfine("bubblewrap could not make its sandbox (its message is above; the system may not allow user "
                  "namespaces)");
    return false;
  }

  const pid_t joiner = ::fork();
  if (joiner == 0) {
    ::close(in[1]);  // only the launcher keeps the helper alive
    ::close(joined[0]);
    ::close(box.lockFd);  // the launcher holds the run folder's lock
    box.lockFd = -1;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::string why;
    if (!JoinNamespaces(first, why) || ::chdir(box.cwd.c_str()) != 0 || !DropCapabilities()) {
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
    WaitStatus(helper);
    // The sandbox stands but this process cannot enter it (a setuid
    // bubblewrap without user namespaces): the other way may still work.
    fallBack = true;
    return false;
  }
  {
    TForward forward(joiner);
    status = WaitStatus(joiner);
  }
  // The helper, and with it the sandbox, ends on its own once its input is
  // closed; nothing here waits for it.
  ::close(in[1]);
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
