// The desktop machine's files and environment: the real POSIX calls, and
// the only place outside src/platform/ they are made.
#include <fcntl.h>
#include <dirent.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "runtime/AtomicFile.h"
#include "runtime/MachineFiles.h"

namespace vl {
namespace {

// Folds a timespec into one count of nanoseconds, e.g. 2 s and 5 ns give 2000000005.
int64_t Ns(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

// Splits nanoseconds back into a timespec whose tv_nsec is always 0..999999999, even for times
// before the epoch.
struct timespec Timespec(int64_t ns) {
  struct timespec t {};
  t.tv_sec = static_cast<time_t>(ns / 1000000000LL);
  t.tv_nsec = static_cast<long>(ns % 1000000000LL);
  // Division truncates toward zero, so -1 ns first gives 0 s and -1 ns; borrowing one second makes
  // it -1 s and 999999999 ns.
  if (t.tv_nsec < 0) {
    t.tv_nsec += 1000000000L;
    --t.tv_sec;
  }
  return t;
}

// Copies a stat record into FileInfo: anything neither a regular file nor a folder counts as
// Other, and the mode keeps the permission and set-id/sticky bits without the file-type bits.
void Fill(const struct stat& st, FileInfo& out) {
  out.kind = S_ISREG(st.st_mode) ? FileKind::File : S_ISDIR(st.st_mode) ? FileKind::Folder : FileKind::Other;
  out.size = static_cast<int64_t>(st.st_size);
  out.mtimeNs = Ns(st.st_mtim);
  out.atimeNs = Ns(st.st_atim);
  out.ctimeNs = Ns(st.st_ctim);
  out.dev = static_cast<uint64_t>(st.st_dev);
  out.ino = static_cast<uint64_t>(st.st_ino);
  out.mode = st.st_mode & 07777;
}

// A reader that owns its descriptor and closes it when destroyed; it reports failures as errno
// values through `err`.
class DesktopReader : public FileReader {
 public:
  explicit DesktopReader(int fd) : fd_(fd) {}
  ~DesktopReader() override { ::close(fd_); }
  // Reads from the descriptor's own offset, retrying a read interrupted by a signal; -1 with `err`
  // set is a failure, 0 the end of the file.
  int64_t Read(char* buf, size_t n, int& err) override {
    for (;;) {
      const ssize_t got = ::read(fd_, buf, n);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) err = errno;
      return got;
    }
  }
  // Reads at `offset` through pread, so the offset used by Read is left where it was.
  int64_t ReadAt(int64_t offset, char* buf, size_t n, int& err) override {
    for (;;) {
      const ssize_t got = ::pread(fd_, buf, n, offset);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) err = errno;
      return got;
    }
  }
  int Seek(int64_t offset) override { return ::lseek(fd_, offset, SEEK_SET) < 0 ? errno : 0; }
  int Info(FileInfo& out) override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return errno;
    Fill(st, out);
    return 0;
  }
  // Takes an exclusive flock without waiting; another holder gives EWOULDBLOCK, and closing the
  // descriptor releases the lock.
  int TryLock() override { return ::flock(fd_, LOCK_EX | LOCK_NB) == 0 ? 0 : errno; }
  // The raw descriptor, for the kernel copy in DesktopWriter::CopyFrom and the mapping in
  // ViewWhole.
  int fd() const { return fd_; }

 private:
  int fd_;
};

// A writer whose bytes go through a TAtomicFile and reach the path only on Commit.
class DesktopWriter : public FileWriter {
 public:
  DesktopWriter(const std::string& path, unsigned flags) : file_(path, flags) {}
  int Open() { return file_.Open(); }
  int Write(std::string_view bytes) override { return file_.Write(bytes); }
  // Any reader of another kind is read whole into memory through ReadRest and written as one
  // piece.
  int CopyFrom(FileReader& in) override {
    // A real file is copied in the kernel where it can be.
    if (auto* real = dynamic_cast<DesktopReader*>(&in)) return file_.CopyFrom(real->fd());
    std::string rest;
    if (int err = ReadRest(in, rest)) return err;
    return file_.Write(rest);
  }
  // futimens takes the access time first and the modification time second.
  int SetTimes(int64_t atimeNs, int64_t mtimeNs) override {
    const struct timespec times[2] = {Timespec(atimeNs), Timespec(mtimeNs)};
    return ::futimens(file_.Fd(), times) == 0 ? 0 : errno;
  }
  // Adds only the owner's write bit, keeping every other mode bit, and leaves the file alone when
  // that bit is already set.
  int MakeWritable() override {
    struct stat st {};
    if (::fstat(file_.Fd(), &st) != 0 || (st.st_mode & S_IWUSR)) return 0;
    return ::fchmod(file_.Fd(), st.st_mode | S_IWUSR) == 0 ? 0 : errno;
  }
  int Commit() override { return file_.Commit(); }

 private:
  TAtomicFile file_;
};

// A read-only mapping of a whole file, unmapped when the view ends; a null map stands for an empty
// file.
class MappedView : public FileView {
 public:
  MappedView(void* map, size_t size) : map_(map), size_(size) {}
  ~MappedView() override {
    if (map_) ::munmap(map_, size_);
  }
  std::string_view Bytes() const override { return {static_cast<const char*>(map_), map_ ? size_ : 0}; }

 private:
  void* map_;
  size_t size_;
};

class DesktopFileSystem : public FileSystem {
 public:
  int Stat(const std::string& path, FileInfo& out) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno;
    Fill(st, out);
    return 0;
  }
  int LinkStat(const std::string& path, FileInfo& out) override {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno;
    Fill(st, out);
    return 0;
  }
  // Without waiting (a FIFO would hold the player until someone writes)
  // and only a file or a folder: a FIFO, a device or a socket is refused.
  int OpenRead(const std::string& path, std::unique_ptr<FileReader>& out) override {
    // O_NONBLOCK keeps open from waiting on a FIFO with no writer, and O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno;
    struct stat st {};
    // The check runs on the opened descriptor itself, so it concerns the very file that will be
    // read; folders pass and are refused later by OpenWhole with EISDIR.
    if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
      ::close(fd);
      return EACCES;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The descriptor was switched back to blocking just above, so later reads of a regular file
    // wait normally.
    out = std::make_unique<DesktopReader>(fd);
    return 0;
  }
  // Nothing is created here beyond what TAtomicFile::Open does; the bytes reach the path only when
  // the writer commits.
  int OpenWrite(const std::string& path, std::unique_ptr<FileWriter>& out, unsigned flags) override {
    auto w = std::make_unique<DesktopWriter>(path, flags);
    if (int err = w->Open()) return err;
    out = std::move(w);
    return 0;
  }
  // Mapped, not copied: a media file may be large.
  int ViewWhole(const std::string& path, std::unique_ptr<FileView>& out, int64_t cap) override {
    // OpenWhole has already refused a folder and any file larger than `cap`.
    std::unique_ptr<FileReader> in;
    FileInfo info;
    if (int err = OpenWhole(path, cap, in, info)) return err;
    // mmap refuses a zero length, so an empty file gets an empty view with no mapping at all.
    if (info.size == 0) {
      out = std::make_unique<MappedView>(nullptr, 0);
      return 0;
    }
    const size_t size = static_cast<size_t>(info.size);
    // The cast holds because this file system's OpenRead makes only DesktopReaders; the mapping
    // stays valid after `in` closes its descriptor on return.
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, static_cast<DesktopReader&>(*in).fd(), 0);
    if (map == MAP_FAILED) return errno;
    out = std::make_unique<MappedView>(map, size);
    return 0;
  }
  // Opens without O_CREAT or O_TRUNC: a missing file is ENOENT, and writing 3 bytes over a 10-byte
  // file replaces its first 3 and leaves its length at 10.
  int WriteInPlace(const std::string& path, std::string_view bytes) override {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    int err = 0;
    // Loops over short writes and interrupted ones until every byte is out or a real error stops
    // it.
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        err = errno;
        break;
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    ::close(fd);
    return err;
  }
  int Remove(const std::string& path) override { return ::unlink(path.c_str()) == 0 ? 0 : errno; }
  int Rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }
  int SetMode(const std::string& path, unsigned mode) override {
    return ::chmod(path.c_str(), mode) == 0 ? 0 : errno;
  }
  int MakeFolder(const std::string& path, unsigned mode) override {
    return ::mkdir(path.c_str(), mode) == 0 ? 0 : errno;
  }
  int RemoveFolder(const std::string& path) override { return ::rmdir(path.c_str()) == 0 ? 0 : errno; }
  // Names come back in the order readdir gives them, without "." and "..".
  int List(const std::string& path, std::vector<FolderEntry>& out) override {
    out.clear();
    DIR* d = ::opendir(path.c_str());
    if (!d) return errno;
    // The folder path gets exactly one trailing slash, so "/a" and "/a/" both join names as
    // "/a/name".
    const std::string slash = !path.empty() && path.back() == '/' ? path : path + "/";
    while (dirent* e = ::readdir(d)) {
      const std::string_view n = e->d_name;
      if (n == "." || n == "..") continue;
      FolderEntry entry{std::string(n), FileKind::None};
      // The folder's own record tells the kind of most entries; only a link
      // (whose target's kind is wanted) or a file system that does not say
      // costs a stat, so a large folder is listed without one per name.
      switch (e->d_type) {
        case DT_REG: entry.kind = FileKind::File; break;
        case DT_DIR: entry.kind = FileKind::Folder; break;
        case DT_FIFO:
        case DT_CHR:
        case DT_BLK:
        case DT_SOCK: entry.kind = FileKind::Other; break;
        // A link or an unknown type is settled by stat, which follows links; a link whose target
        // is missing keeps the kind None.
        default: {
          struct stat st {};
          if (::stat((slash + entry.name).c_str(), &st) == 0) {
            FileInfo info;
            Fill(st, info);
            entry.kind = info.kind;
          }
        }
      }
      out.push_back(std::move(entry));
    }
    ::closedir(d);
    return 0;
  }
  // Resolves links, "." and ".." into an absolute path; a missing part of the path fails with
  // realpath's errno.
  int RealPath(const std::string& path, std::string& out) override {
    char real[PATH_MAX];
    if (!::realpath(path.c_str(), real)) return errno;
    out = real;
    return 0;
  }
  int ChangeFolder(const std::string& path) override { return ::chdir(path.c_str()) == 0 ? 0 : errno; }
  // The file system's id as statvfs gives it; two paths with the same id are on the same volume.
  int VolumeId(const std::string& path, uint64_t& out) override {
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) != 0) return errno;
    out = st.f_fsid;
    return 0;
  }
  // getcwd with a null buffer allocates one of the needed size, which is released with free.
  int CurrentFolder(std::string& out) override {
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd) return errno;
    out = cwd;
    std::free(cwd);
    return 0;
  }
};

class DesktopEnvironment : public Environment {
 public:
  // An unset variable is nullopt, a set but empty one an empty string.
  std::optional<std::string> Get(const std::string& name) override {
    const char* v = std::getenv(name.c_str());
    return v ? std::optional<std::string>(v) : std::nullopt;
  }
  // An empty $HOME counts as unset.
  std::string HomeFolder() override {
    // As Qt names it: $HOME, else the root.
    const char* h = std::getenv("HOME");
    return h && *h ? h : "/";
  }
  // Qt names the user's Pictures, Downloads or Documents folder; any other kind asks for
  // Documents.
  std::string UserFolderOf(UserFolder kind) override {
    const QString folder = QStandardPaths::writableLocation(kind == UserFolder::Pictures    ? QStandardPaths::PicturesLocation
                                                           : kind == UserFolder::Downloads ? QStandardPaths::DownloadLocation
                                                                                           : QStandardPaths::DocumentsLocation);
    // Downloads never stand for the home folder itself: a file anywhere
    // in it would count as fetched.
    if (kind == UserFolder::Downloads && (folder.isEmpty() || QFile::encodeName(folder).toStdString() == HomeFolder()))
      return HomeFolder() + "/Downloads";
    // QFile::encodeName gives the name in the encoding the file system calls expect.
    if (!folder.isEmpty()) return QFile::encodeName(folder).toStdString();
    // Qt named nothing: Pictures falls back to "<home>/Pictures", Documents to the home folder
    // itself.
    return kind == UserFolder::Pictures ? HomeFolder() + "/Pictures" : HomeFolder();
  }
  // The account database is asked first; $USER serves only when it has no name, and an empty
  // string when neither does.
  std::string UserName() override {
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
    const char* u = std::getenv("USER");
    return u ? u : "";
  }
  // An empty $TMPDIR counts as unset.
  std::string TempFolder() override {
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
  }
  // Real (wall-clock) time in nanoseconds since the epoch, so it moves when the system clock is
  // set.
  int64_t WallTimeNs() override {
    struct timespec t {};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return Ns(t);
  }
};

}  // namespace

// One desktop file system for the whole program, built on first use.
FileSystem& DesktopFiles() {
  static DesktopFileSystem files;
  return files;
}

// One desktop environment for the whole program, built on first use.
Environment& DesktopEnv() {
  static DesktopEnvironment env;
  return env;
}

}  // namespace vl
