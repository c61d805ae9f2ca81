#include "platform/PrivateTemp.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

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

void RemoveTree(const std::string& path) {
  if (path.empty() || path == "/") return;
  ::nftw(
      path.c_str(),
      [](const char* p, const struct stat*, int, struct FTW*) {
        ::remove(p);
        return 0;
      },
      16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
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
  int removed = 0;
  const uid_t me = ::getuid();
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.rfind(kRunPrefix, 0) != 0) continue;
    const std::string folder = base + "/" + name;
    struct stat st{};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != me) continue;
    const int fd = ::open((folder + "/lock").c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    bool stale = false;
    if (fd >= 0) {
      stale = ::flock(fd, LOCK_EX | LOCK_NB) == 0;  // nobody holds it: its run is gone
    } else if (errno == ENOENT) {
      stale = std::time(nullptr) - st.st_mtime > kUnlockedGraceSeconds;
    }
    if (stale) {
      RemoveTree(folder);
      ++removed;
    }
    if (fd >= 0) ::close(fd);
  }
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
