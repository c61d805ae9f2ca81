#pragma once
// The machine's files and environment: the only way code outside the
// machine layer reaches the file system, the environment variables, the
// user's folders and the wall clock's date.
//
// Two kinds answer. The null machine (the default) keeps its files in
// memory and has an empty environment: what tests and headless tools get
// unless they ask for the real one. The desktop machine is the real POSIX
// one, the only place the direct calls live (runtime/MachineDesktop.cpp);
// the programs install it at their start (InstallDesktopMachine) and a
// test that works on real files holds a DesktopMachineScope.
//
// Paths are native bytes: what the path layer (platform/WinPath.h) made of
// a publication's name, or a path of the player's own. Results are 0 or an
// errno value, as the POSIX calls give them, so callers keep their own
// mapping to the Windows codes publications test for. Writes replace a
// file whole through the one writer (runtime/AtomicFile.h) or leave it.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

enum class FileKind { None, File, Folder, Other };

// What stat says of a path (or of an open file).
struct FileInfo {
  FileKind kind = FileKind::None;
  int64_t size = 0;
  int64_t mtimeNs = 0;
  int64_t atimeNs = 0;
  // Changes with every write and cannot be set back.
  int64_t ctimeNs = 0;
  // Together the file's identity: two paths with the same are one file.
  uint64_t dev = 0;
  uint64_t ino = 0;
  unsigned mode = 0;  // the permission bits
  bool SameFile(const FileInfo& o) const { return kind != FileKind::None && dev == o.dev && ino == o.ino; }
};

// A file open for reading. Reads never wait on a FIFO or a device: only
// files and folders are opened.
class FileReader {
 public:
  virtual ~FileReader() = default;
  // The bytes read (0 at the end), or -1 with the errno in `err`.
  virtual int64_t Read(char* buf, size_t n, int& err) = 0;
  // Reads at `offset` without moving the position; as Read.
  virtual int64_t ReadAt(int64_t offset, char* buf, size_t n, int& err) = 0;
  virtual int Seek(int64_t offset) = 0;
  virtual int Info(FileInfo& out) = 0;
  // An exclusive lock other writers of ours honour; EWOULDBLOCK while
  // another holds it. Released when the reader goes.
  virtual int TryLock() = 0;
};

// A file being written: the content goes to a new file that takes the old
// one's place on Commit; a writer that is not committed changes nothing.
class FileWriter {
 public:
  virtual ~FileWriter() = default;
  virtual int Write(std::string_view bytes) = 0;
  // The rest of `in`, from its position.
  virtual int CopyFrom(FileReader& in) = 0;
  // The file's access and modification times, as a copy keeps them.
  virtual int SetTimes(int64_t atimeNs, int64_t mtimeNs) = 0;
  // Makes the file writable by its owner when it is not (a copy from a
  // read-only medium).
  virtual int MakeWritable() = 0;
  virtual int Commit() = 0;
};

// The rest of `in`, from its position; more than `cap` bytes is ENOMEM.
int ReadRest(FileReader& in, std::string& out, int64_t cap = INT64_MAX);
// At most `n` bytes of `in` from its position (fewer at the end).
int ReadUpTo(FileReader& in, std::string& out, int64_t n);

// A whole file's bytes, read in place: the file mapped where the machine
// can map it, else a copy. The bytes stay as they were while the view
// lives.
class FileView {
 public:
  virtual ~FileView() = default;
  virtual std::string_view Bytes() const = 0;
};

struct FolderEntry {
  std::string name;
  FileKind kind = FileKind::None;  // of what the name leads to (links followed)
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Follows links.
  virtual int Stat(const std::string& path, FileInfo& out) = 0;
  // Of a link itself (a link is FileKind::Other).
  virtual int LinkStat(const std::string& path, FileInfo& out) = 0;
  virtual int OpenRead(const std::string& path, std::unique_ptr<FileReader>& out) = 0;
  // `flags`: runtime/AtomicFile.h's.
  virtual int OpenWrite(const std::string& path, std::unique_ptr<FileWriter>& out, unsigned flags = 0) = 0;
  // Writes into an existing file or device where it is, without making
  // one and without waiting (a port); nothing else writes in place.
  virtual int WriteInPlace(const std::string& path, std::string_view bytes) = 0;
  virtual int Remove(const std::string& path) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int SetMode(const std::string& path, unsigned mode) = 0;
  // One folder; its parent must exist.
  virtual int MakeFolder(const std::string& path, unsigned mode = 0777) = 0;
  // An empty folder.
  virtual int RemoveFolder(const std::string& path) = 0;
  // The names in a folder, without "." and "..", in no order.
  virtual int List(const std::string& path, std::vector<FolderEntry>& out) = 0;
  // The path with every link and "." / ".." resolved.
  virtual int RealPath(const std::string& path, std::string& out) = 0;
  virtual int CurrentFolder(std::string& out) = 0;
  virtual int ChangeFolder(const std::string& path) = 0;
  // The identifier of the file system that holds `path` (what stands for a
  // volume's serial number).
  virtual int VolumeId(const std::string& path, uint64_t& out) = 0;

  // The whole file as a view (a mapping on the desktop, so a large file is
  // not copied); more than `cap` bytes is ENOMEM, a folder EISDIR. The
  // default reads it whole.
  virtual int ViewWhole(const std::string& path, std::unique_ptr<FileView>& out, int64_t cap);

  // Built on the above.
  // The whole file; more than `cap` bytes is ENOMEM.
  int ReadWhole(const std::string& path, std::string& out, int64_t cap = INT64_MAX);
  int WriteWhole(const std::string& path, std::string_view bytes, unsigned flags = 0);
  // The bytes added at the end (the file made when it is not there),
  // replacing the file whole as every write does.
  int Append(const std::string& path, std::string_view bytes);
  bool IsFile(const std::string& path);
  bool IsFolder(const std::string& path);
  // Every missing folder of `path` made; ENOTDIR when a file is in the way.
  int MakeFolderTree(const std::string& path);

 protected:
  // `path` opened to be read whole: EISDIR for a folder, ENOMEM above `cap`.
  int OpenWhole(const std::string& path, int64_t cap, std::unique_ptr<FileReader>& in, FileInfo& info);
};

enum class UserFolder { Documents, Pictures, Downloads };

class Environment {
 public:
  virtual ~Environment() = default;
  virtual std::optional<std::string> Get(const std::string& name) = 0;
  // The user's home folder; the folder for temporary files.
  virtual std::string HomeFolder() = 0;
  virtual std::string TempFolder() = 0;
  // The user's folder of that kind (when the user set none: the home
  // folder for documents, its Pictures and Downloads for the others).
  virtual std::string UserFolderOf(UserFolder kind) = 0;
  // The user's login name; empty when there is none.
  virtual std::string UserName() = 0;
  // The wall clock (the date and time of day), in nanoseconds since 1970.
  // Timers and waits keep to runtime/Clock.h.
  virtual int64_t WallTimeNs() = 0;
};

// The machine's two parts, as the other parts are reached: forwards to
// TheMachine().Files() and .Env() (runtime/Machine.h), which always answer
// (the null kind when nothing was installed); the setters install in the
// innermost machine and take nullptr for the null kind.
FileSystem& MachineFiles();
Environment& MachineEnv();
void SetMachineFiles(FileSystem* files);
void SetMachineEnv(Environment* env);

// The desktop kind, one of each for the process.
FileSystem& DesktopFiles();
Environment& DesktopEnv();
// For the programs, at their start.
void InstallDesktopMachine();

// A fresh null machine: empty files in memory (with "/" and a /tmp), an
// environment of `vars`, a wall clock standing at `wallTimeNs`.
std::unique_ptr<FileSystem> MakeNullFiles();
std::unique_ptr<Environment> MakeNullEnv(std::vector<std::pair<std::string, std::string>> vars = {},
                                         int64_t wallTimeNs = 0);

// Installs the desktop machine's files and environment for its lifetime,
// then puts back what was there.
class DesktopMachineScope {
 public:
  DesktopMachineScope();
  ~DesktopMachineScope();
  DesktopMachineScope(const DesktopMachineScope&) = delete;
  DesktopMachineScope& operator=(const DesktopMachineScope&) = delete;

 private:
  FileSystem* files_;
  Environment* env_;
};

// Installs the given parts for its lifetime (a test's own null machine).
class MachineFilesScope {
 public:
  MachineFilesScope(FileSystem& files, Environment& env);
  ~MachineFilesScope();
  MachineFilesScope(const MachineFilesScope&) = delete;
  MachineFilesScope& operator=(const MachineFilesScope&) = delete;

 private:
  FileSystem* files_;
  Environment* env_;
};

}  // namespace vl
