#include "platform/PrivateTemp.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <vector>

#include "platform/Sandbox.h"

namespace vl {
namespace {

bool Safe(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

constexpr char kRunPrefix[] = "run-";
// A run folder without a lock file is one whose run was killed between
// making it and locking it; it is left alone this long in case that run is
// still starting.
constexpr time_t kUnlockedGraceSeconds = 600;

struct RunState {
  bool made = false;
  std::string folder;
  int lockFd = -1;
};

RunState& Run() {
  static RunState r;
  return r;
}

}  // namespace

std::string PrivateTempFolderIn(const std::string& base) {
  if (base.empty()) return {};
  std::string path = base;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  path += "/vellion-" + std::to_string(::getuid());
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return {};
  if (Safe(path)) return path;
  // Someone else's folder, or a link, under our name: a fresh one instead.
  std::string templ = base + "/vellion-XXXXXX";
  if (char* made = ::mkdtemp(templ.data())) return made;
  return {};
}

std::string PrivateTempFolder() {
  static const std::string folder = PrivateTempFolderIn(QDir::tempPath().toStdString());
  return folder;
}

namespace {

struct TDirId {
  dev_t dev;
  ino_t ino;
  bool operator<(const TDirId& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
  bool operator==(const TDirId& o) const { return dev == o.dev && ino == o.ino; }
};

bool IdOf(int fd, TDirId& id) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return false;
  id = {st.st_dev, st.st_ino};
  return true;
}

int OpenDirAt(int parent, const char* name) {
  return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A folder of ours that its mode keeps closed (code of the run may have
// made it so) is opened up, through a descriptor that holds the folder
// itself: never a link's target.
bool MakeOpenable(int parent, const std::string& name) {
  const int fd = ::openat(parent, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  const bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) &&
                  ::chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), 0700) == 0;
  ::close(fd);
  return ok;
}

// One pass over the open folder `fd`: removes what is no folder (links
// included, never followed) and the empty folders. Returns the name of a
// folder that still holds something and has not been emptied before, or
// an empty name; `removed` tells whether anything went.
std::string SweepOnce(int fd, const std::set<TDirId>& done, dev_t dev, bool& removed) {
  removed = false;
  const int copy = ::dup(fd);
  DIR* d = copy >= 0 ? ::fdopendir(copy) : nullptr;
  if (!d) {
    if (copy >= 0) ::close(copy);
    return {};
  }
  ::rewinddir(d);
  std::string next;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (::unlinkat(fd, name.c_str(), 0) == 0 || ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0) {
      removed = true;
      continue;
    }
    if (!next.empty()) continue;
    struct stat st{};
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != dev)
      continue;  // gone meanwhile, or another file system mounted here: left alone
    if (done.count({st.st_dev, st.st_ino})) continue;
    next = name;
  }
  ::closedir(d);
  return next;
}

}  // namespace

// What was written into a run folder may be changed while the folder is
// removed (a process of the run that still lives, or that moved things
// before it ended): a folder swapped for a link must never make the removal
// reach what the link names. So nothing is removed by its path: each folder
// is opened relative to its parent's descriptor without following a link,
// and its entries are unlinked relative to it. Only two descriptors are open
// at a time, whatever the depth; the way back up is `..`, checked to be the
// folder that was left (a folder moved elsewhere meanwhile ends the walk).
void RemoveTreeAt(int parentFd, const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return;
  int fd = OpenDirAt(parentFd, name.c_str());
  TDirId top{};
  if (fd < 0 || !IdOf(fd, top)) {
    if (fd >= 0) ::close(fd);
    ::unlinkat(parentFd, name.c_str(), 0);  // a link or a file under the name: only itself goes
    return;
  }
  ::fchmod(fd, 0700);
  std::vector<TDirId> up;  // the folders above the current one, below `top`
  std::set<TDirId> done;   // emptied as far as they could be
  for (;;) {
    bool removed = false;
    std::string next;
    do next = SweepOnce(fd, done, top.dev, removed);
    while (next.empty() && removed);
    if (!next.empty()) {
      int child = OpenDirAt(fd, next.c_str());
      if (child < 0 && errno == EACCES && MakeOpenable(fd, next)) child = OpenDirAt(fd, next.c_str());
      TDirId here{}, id{};
      if (child >= 0 && IdOf(fd, here) && IdOf(child, id) && id.dev == top.dev) {
        ::fchmod(child, 0700);  // so that what it holds can be removed
        up.push_back(here);
        ::close(fd);
        fd = child;
      } else {
        // Not to be entered: left, and not tried again.
        if (child >= 0) ::close(child);
        struct stat st{};
        if (::fstatat(fd, next.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) done.insert({st.st_dev, st.st_ino});
      }
      continue;
    }
    TDirId here{};
    if (IdOf(fd, here)) done.insert(here);
    if (up.empty()) break;
    const int parent = OpenDirAt(fd, "..");
    TDirId id{};
    ::close(fd);
    fd = parent;
    if (parent < 0 || !IdOf(parent, id) || !(id == up.back())) break;
    up.pop_back();
  }
  if (fd >= 0) ::close(fd);
  // The name goes only while it still is the folder that was emptied.
  const int again = OpenDirAt(parentFd, name.c_str());
  TDirId id{};
  if (again >= 0 && IdOf(again, id) && id == top) ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
  if (again >= 0) ::close(again);
}

void RemoveTree(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t cut = p.rfind('/');
  if (p.empty() || p == "/" || cut == std::string::npos) return;
  const std::string parent = cut == 0 ? "/" : p.substr(0, cut);
  const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  RemoveTreeAt(fd, p.substr(cut + 1));
  ::close(fd);
}

std::string MakeRunFolderIn(const std::string& base, int& lockFd) {
  lockFd = -1;
  if (base.empty()) return {};
  std::string templ = base + "/" + kRunPrefix + "XXXXXX";
  if (!::mkdtemp(templ.data())) return {};
  const int fd = ::open((templ + "/lock").c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::mkdir((templ + "/files").c_str(), 0700) != 0) {
    if (fd >= 0) ::close(fd);
    RemoveTree(templ);
    return {};
  }
  lockFd = fd;
  return templ;
}

int SweepStaleRunFolders(const std::string& base) {
  DIR* d = base.empty() ? nullptr : ::opendir(base.c_str());
  if (!d) return 0;
  const int baseFd = ::dirfd(d);
  int removed = 0;
  const uid_t me = ::getuid();
  std::vector<std::string> stale;
  std::vector<int> locks;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.rfind(kRunPrefix, 0) != 0) continue;
    const int run = OpenDirAt(baseFd, name.c_str());
    struct stat st{};
    if (run < 0 || ::fstat(run, &st) != 0 || st.st_uid != me) {
      if (run >= 0) ::close(run);
      continue;
    }
    const int fd = ::openat(run, "lock", O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    ::close(run);
    bool isStale = false;
    if (fd >= 0) {
      isStale = ::flock(fd, LOCK_EX | LOCK_NB) == 0;  // nobody holds it: its run is gone
    } else if (errno == ENOENT) {
      isStale = std::time(nullptr) - st.st_mtime > kUnlockedGraceSeconds;
    }
    if (isStale) {
      stale.push_back(name);
      if (fd >= 0) locks.push_back(fd);  // held while its folder goes
    } else if (fd >= 0) {
      ::close(fd);
    }
  }
  for (const auto& name : stale) {
    RemoveTreeAt(baseFd, name);
    ++removed;
  }
  for (const int fd : locks) ::close(fd);
  ::closedir(d);
  return removed;
}

const std::string& RunFolder() {
  RunState& r = Run();
  if (r.made) return r.folder;
  r.made = true;
  // A confined run's folder was made and locked by the launcher outside,
  // which also removes it when the run ends.
  if (const std::string& given = ConfinedRunFolder(); !given.empty()) {
    r.folder = given;
    return r.folder;
  }
  const std::string base = PrivateTempFolder();
  SweepStaleRunFolders(base);
  r.folder = MakeRunFolderIn(base, r.lockFd);
  return r.folder;
}

std::string RunExtractionFolder() {
  const std::string& run = RunFolder();
  return run.empty() ? std::string() : run + "/files";
}

void RemoveRunFolder() {
  RunState& r = Run();
  if (!r.made || r.folder.empty()) return;
  if (r.lockFd >= 0) {
    RemoveTree(r.folder);
    ::close(r.lockFd);
    r.lockFd = -1;
  } else {
    // The launcher's folder: only what the run put in it.
    RemoveTree(r.folder + "/files");
  }
  r.folder.clear();
}

}  // namespace vl
