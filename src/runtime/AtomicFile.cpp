#include "runtime/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "runtime/DiskBudget.h"
#include "runtime/Global.h"

namespace vl {
namespace {

LinkTargetMap& TheLinkMap() {
  static LinkTargetMap map;
  return map;
}

std::string FolderOf(const std::string& path) {
  const size_t cut = path.rfind('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? "/" : path.substr(0, cut);
}

std::string NameOf(const std::string& path) {
  const size_t cut = path.rfind('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The temporary files' names keep the target's name recognisable, cut so
// that the whole stays within the file system's limit of 255 bytes.
constexpr size_t kStemMax = 200;
constexpr std::string_view kTempMark = ".vl-";
constexpr size_t kTempRandom = 6;

std::string_view StemOf(std::string_view name) { return name.substr(0, std::min(name.size(), kStemMax)); }

// The file a write of `path` reaches: the path itself, or the end of the
// chain of symbolic links at it. Empty (with `err`) for a loop.
std::string FollowLinks(const std::string& path, int& err) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(p.c_str(), buf, sizeof buf - 1);
    if (n < 0) return p;  // no link (or nothing) there: this is the file
    std::string t(buf, static_cast<size_t>(n));
    if (t.empty()) break;
    p = t[0] == '/' ? t : FolderOf(p) + "/" + t;
  }
  err = ELOOP;
  return {};
}

mode_t CurrentUmask() {
  if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(f);
    if (found) return static_cast<mode_t>(mask);
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// Removes the temporary files of `target` in `folder` that nobody writes:
// left by a run that was killed or lost its machine. One still being
// written is locked by its writer and stays.
void SweepStale(const std::string& folder, const std::string& target) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  const int dfd = ::dirfd(d);
  while (dirent* e = ::readdir(d)) {
    if (!IsAtomicTempFor(e->d_name, target)) continue;
    const int fd = ::openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {}, named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        ::fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == held.st_ino &&
        named.st_dev == held.st_dev)
      ::unlinkat(dfd, e->d_name, 0);
    ::close(fd);
  }
  ::closedir(d);
}

}  // namespace

bool IsAtomicTempFor(std::string_view name, std::string_view target) {
  const std::string_view stem = StemOf(target);
  return name.size() == 1 + stem.size() + kTempMark.size() + kTempRandom && name[0] == '.' &&
         name.substr(1, stem.size()) == stem && name.substr(1 + stem.size(), kTempMark.size()) == kTempMark;
}

void SetLinkTargetMap(LinkTargetMap map) { TheLinkMap() = std::move(map); }

TAtomicFile::TAtomicFile(std::string path, unsigned flags, mode_t newMode)
    : path_(std::move(path)), flags_(flags), newMode_(newMode) {}

TAtomicFile::~TAtomicFile() { Abort(); }

int TAtomicFile::Open() {
  if (fd_ >= 0) return EBUSY;
  if (path_.empty() || path_.back() == '/') return ENOENT;
  int err = 0;
  if (flags_ & kAtomicNoReplace) {
    target_ = path_;
  } else {
    target_ = FollowLinks(path_, err);
    if (target_.empty()) return err;
    if (target_ != path_ && TheLinkMap()) target_ = TheLinkMap()(target_);
    if (target_.empty()) return EACCES;
  }
  folder_ = FolderOf(target_);
  existed_ = ::lstat(target_.c_str(), &old_) == 0;
  if (existed_) {
    if (flags_ & kAtomicNoReplace) return EEXIST;
    if (S_ISDIR(old_.st_mode)) return EISDIR;
    // A device, a pipe or a socket is no file to replace.
    if (!S_ISREG(old_.st_mode)) return EACCES;
    // A file that may not be written is not replaced either: the rename
    // would need only the folder's permission.
    if (::access(target_.c_str(), W_OK) != 0) return errno;
  } else {
    old_ = {};
  }
  char real[PATH_MAX];
  realFolder_ = ::realpath(folder_.c_str(), real) ? std::string(real) : std::string();
  if (!Budget(0)) return kDiskBudgetSpent;
  const std::string name = NameOf(target_);
  if (!(flags_ & kAtomicScratch)) SweepStale(folder_, name);
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string templ = (folder_ == "/" ? "" : folder_) + "/." + std::string(StemOf(name)) + std::string(kTempMark) +
                        std::string(kTempRandom, 'X');
    const int fd = ::mkostemp(templ.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    // Locked before anything is written; a sweep that took the file in the
    // moment between has removed it, and another name is taken.
    struct stat held {}, named {};
    if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 && ::lstat(templ.c_str(), &named) == 0 &&
        held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
      fd_ = fd;
      temp_ = std::move(templ);
      break;
    }
    ::close(fd);
  }
  if (fd_ < 0) return EAGAIN;
  if (existed_) {
    // The owner first: a change of owner clears the set-id bits the mode
    // then gives back. Only the superuser may give a file away; a failure
    // keeps this user's.
    if (old_.st_uid != ::geteuid() || old_.st_gid != ::getegid())
      if (::fchown(fd_, old_.st_uid, old_.st_gid) != 0) { /* the owner stays this user */
      }
    ::fchmod(fd_, old_.st_mode & 07777);
  } else {
    ::fchmod(fd_, newMode_ ? newMode_ : (0666 & ~CurrentUmask()));
  }
  written_ = 0;
  synced_ = false;
  return 0;
}

bool TAtomicFile::Budget(int64_t size) {
  if (realFolder_.empty()) return true;
  return DiskBudgetAllows(realFolder_, size - (existed_ ? static_cast<int64_t>(old_.st_size) : 0), existed_ ? 0 : 1);
}

int TAtomicFile::Write(std::string_view bytes) {
  if (fd_ < 0) return EBADF;
  if (!Budget(written_ + static_cast<int64_t>(bytes.size()))) return kDiskBudgetSpent;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    written_ += n;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

int TAtomicFile::CopyFrom(int fd) {
  if (fd_ < 0) return EBADF;
  // In the kernel where it can (a clone of the extents on file systems that
  // share them), so an appended line does not cost a copy through memory.
  constexpr size_t kChunk = size_t(1) << 20;
  for (;;) {
    const ssize_t n = ::copy_file_range(fd, nullptr, fd_, nullptr, kChunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) break;
      return errno;
    }
    if (n == 0) return 0;
    written_ += n;
    if (!Budget(written_)) return kDiskBudgetSpent;
  }
  std::unique_ptr<char[]> buf(new char[kChunk]);
  for (;;) {
    const ssize_t n = ::read(fd, buf.get(), kChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    if (int err = Write(std::string_view(buf.get(), static_cast<size_t>(n)))) return err;
  }
}

int TAtomicFile::AdoptWritten() {
  if (fd_ < 0) return EBADF;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return errno;
  written_ = st.st_size;
  return Budget(written_) ? 0 : kDiskBudgetSpent;
}

int TAtomicFile::Commit() { return CommitAt(target_, !(flags_ & kAtomicNoReplace)); }

int TAtomicFile::CommitAt(const std::string& name, bool replace) {
  if (fd_ < 0) return EBADF;
  // The content is on the disk before its name is: a power cut after the
  // rename never finds a name with no data behind it.
  if (!synced_ && !(flags_ & kAtomicScratch) && ::fdatasync(fd_) != 0) return errno;
  synced_ = true;
  if (replace) {
    if (::rename(temp_.c_str(), name.c_str()) != 0) return errno;
  } else if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) != 0) {
    const int err = errno;
    if (err != EINVAL && err != ENOSYS) return err;
    // A file system without the exclusive rename: link() fails on a taken
    // name just the same.
    if (::link(temp_.c_str(), name.c_str()) != 0) return errno;
    ::unlink(temp_.c_str());
  }
  if (!(flags_ & kAtomicScratch)) {
    const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }
  const bool sameName = name == target_;
  if (!realFolder_.empty())
    ChargeDisk(realFolder_, written_ - (existed_ && sameName ? static_cast<int64_t>(old_.st_size) : 0),
               existed_ && sameName ? 0 : 1);
  ::close(fd_);
  fd_ = -1;
  temp_.clear();
  return 0;
}

void TAtomicFile::Abort() {
  if (fd_ < 0) return;
  ::unlink(temp_.c_str());
  ::close(fd_);
  fd_ = -1;
  temp_.clear();
}

int ReplaceFileAtomically(const std::string& path, std::string_view bytes, unsigned flags) {
  TAtomicFile f(path, flags);
  if (int err = f.Open()) return err;
  if (int err = f.Write(bytes)) return err;
  return f.Commit();
}

int CopyFileAtomically(const std::string& from, const std::string& to, unsigned flags) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  TAtomicFile f(to, flags);
  int err = f.Open();
  if (!err) err = f.CopyFrom(in);
  if (!err) err = f.Commit();
  ::close(in);
  return err;
}

int WriteErrorCode(int err) {
  switch (err) {
    case 0: return 0;
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EILSEQ:
    case EINVAL: return 3;  // a folder missing on the way, or a name refused
    case EMFILE:
    case ENFILE: return 4;
    case ENOMEM: return 8;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return 101;
    case EROFS: return 150;
    case EIO: return 160;
    default: return 5;  // EACCES, EPERM, EISDIR, EBUSY, ETXTBSY, EEXIST, the budget ...
  }
}

AnsiString WriteErrorText(int err, std::string_view what) {
  if (err == kDiskBudgetSpent) return DiskBudgetMessage(what);
  return ErrorText(WriteErrorCode(err));
}

}  // namespace vl
