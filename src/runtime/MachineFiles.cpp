// The machine's files and environment: the accessors, what every file
// system builds on its own few calls, and the null kind, whose files live
// in memory. The null file system keeps POSIX's rules where callers notice
// them: a replaced file is a new file (readers still open keep the old
// bytes), a missing folder on the way is ENOENT, a file in the way ENOTDIR.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "runtime/AtomicFile.h"
#include "runtime/Machine.h"
#include "runtime/MachineFiles.h"

namespace vl {

// ---- the accessors ---------------------------------------------------------------

namespace {

// One in-memory file system, made on first use, answers for every machine whose chain has no files
// part, so what one caller writes there stays visible to later callers.
FileSystem& NullFiles() {
  static std::unique_ptr<FileSystem> files = MakeNullFiles();
  return *files;
}

// One null environment made with MakeNullEnv's default arguments, shared the same way.
Environment& NullEnv() {
  static std::unique_ptr<Environment> env = MakeNullEnv();
  return *env;
}

}  // namespace

// Find looks along the chain at the `over` slots, then the installed ones, then the fallbacks;
// finding none, the shared in-memory file system answers.
FileSystem& Machine::Files() {
  FileSystem* files = Find(&MachineParts::files);
  return files ? *files : NullFiles();
}
Environment& Machine::Env() {
  Environment* env = Find(&MachineParts::env);
  return env ? *env : NullEnv();
}

// The free accessors ask the machine in force at the moment of the call.
FileSystem& MachineFiles() { return TheMachine().Files(); }
Environment& MachineEnv() { return TheMachine().Env(); }
// Install puts the part in the innermost machine of the chain; nullptr takes it out, so Find falls
// through to a fallback or the null part.
void SetMachineFiles(FileSystem* files) { TheMachine().Install(&MachineParts::files, files); }
void SetMachineEnv(Environment* env) { TheMachine().Install(&MachineParts::env, env); }

// The desktop parts go in as installed parts, so they come before any machine's fallback.
void InstallDesktopMachine() {
  SetMachineFiles(&DesktopFiles());
  SetMachineEnv(&DesktopEnv());
}

// What was installed before, possibly nothing, is saved in the member initialisers before the
// desktop parts replace it.
DesktopMachineScope::DesktopMachineScope()
    : files_(TheMachine().Installed(&MachineParts::files)), env_(TheMachine().Installed(&MachineParts::env)) {
  InstallDesktopMachine();
}
// Puts back the saved parts in the innermost machine of whatever machine is in force when the
// scope ends.
DesktopMachineScope::~DesktopMachineScope() {
  SetMachineFiles(files_);
  SetMachineEnv(env_);
}

// Only pointers are installed, so `files` and `env` must outlive the scope.
MachineFilesScope::MachineFilesScope(FileSystem& files, Environment& env)
    : files_(TheMachine().Installed(&MachineParts::files)), env_(TheMachine().Installed(&MachineParts::env)) {
  SetMachineFiles(&files);
  SetMachineEnv(&env);
}
MachineFilesScope::~MachineFilesScope() {
  SetMachineFiles(files_);
  SetMachineEnv(env_);
}

// ---- built on the few calls ----------------------------------------------------

int ReadRest(FileReader& in, std::string& out, int64_t cap) {
  // Reads in 64 KiB pieces until the end; with cap 100000 and a 150000-byte file, the second piece
  // would make 131072 bytes, so it stops with ENOMEM, and `out` keeps the bytes read before that.
  out.clear();
  char buf[65536];
  for (;;) {
    int err = 0;
    const int64_t n = in.Read(buf, sizeof buf, err);
    if (n < 0) return err;
    if (n == 0) return 0;
    if (static_cast<int64_t>(out.size()) + n > cap) return ENOMEM;
    out.append(buf, static_cast<size_t>(n));
  }
}

// Reads at most `n` bytes, asking for min(65536, what is still wanted): for n = 70000 it asks for
// 65536, then 4464; an early end of the file is no error, and n <= 0 reads nothing.
int ReadUpTo(FileReader& in, std::string& out, int64_t n) {
  out.clear();
  char buf[65536];
  while (static_cast<int64_t>(out.size()) < n) {
    int err = 0;
    const size_t want = static_cast<size_t>(std::min<int64_t>(sizeof buf, n - static_cast<int64_t>(out.size())));
    const int64_t got = in.Read(buf, want, err);
    if (got < 0) return err;
    if (got == 0) break;
    out.append(buf, static_cast<size_t>(got));
  }
  return 0;
}

// The size comes from the open reader's Info, so it is that of the file actually opened; ENOMEM
// refuses a file larger than `cap` before any byte is read.
int FileSystem::OpenWhole(const std::string& path, int64_t cap, std::unique_ptr<FileReader>& in, FileInfo& info) {
  if (int err = OpenRead(path, in)) return err;
  if (int err = in->Info(info)) return err;
  if (info.kind == FileKind::Folder) return EISDIR;
  return info.size > cap ? ENOMEM : 0;
}

// ReadRest checks the cap again, so a file that grew after Info still cannot go past it.
int FileSystem::ReadWhole(const std::string& path, std::string& out, int64_t cap) {
  std::unique_ptr<FileReader> in;
  FileInfo info;
  if (int err = OpenWhole(path, cap, in, info)) return err;
  return ReadRest(*in, out, cap);
}

namespace {
class CopiedView : public FileView {
 public:
  explicit CopiedView(std::string bytes) : bytes_(std::move(bytes)) {}
  std::string_view Bytes() const override { return bytes_; }

 private:
  std::string bytes_;
};
}  // namespace

// The base view copies the whole file into memory; the desktop file system maps it instead.
int FileSystem::ViewWhole(const std::string& path, std::unique_ptr<FileView>& out, int64_t cap) {
  std::string bytes;
  if (int err = ReadWhole(path, bytes, cap)) return err;
  out = std::make_unique<CopiedView>(std::move(bytes));
  return 0;
}

// Each step runs only when the one before succeeded, and the file changes only when Commit
// succeeds; the first error is the answer.
int FileSystem::WriteWhole(const std::string& path, std::string_view bytes, unsigned flags) {
  std::unique_ptr<FileWriter> out;
  int err = OpenWrite(path, out, flags);
  if (!err) err = out->Write(bytes);
  if (!err) err = out->Commit();
  return err;
}

// Appending is a full rewrite: the old bytes are copied into a new writer, the new bytes follow,
// and Commit replaces the file, so the cost grows with the whole file.
int FileSystem::Append(const std::string& path, std::string_view bytes) {
  std::unique_ptr<FileReader> old;
  int err = OpenRead(path, old);
  // A missing file is no error: the writer simply starts empty.
  if (err == ENOENT) old.reset();
  else if (err) return err;
  std::unique_ptr<FileWriter> out;
  err = OpenWrite(path, out);
  if (!err && old) err = out->CopyFrom(*old);
  if (!err) err = out->Write(bytes);
  if (!err) err = out->Commit();
  return err;
}

// An empty path is false without asking the file system; Stat follows links, so a link to a file
// counts as a file.
bool FileSystem::IsFile(const std::string& path) {
  FileInfo info;
  return !path.empty() && Stat(path, info) == 0 && info.kind == FileKind::File;
}

bool FileSystem::IsFolder(const std::string& path) {
  FileInfo info;
  return !path.empty() && Stat(path, info) == 0 && info.kind == FileKind::Folder;
}

// Makes each folder on the way in turn: "/a/b/c" makes "/a", then "/a/b", then "/a/b/c", and "x/y"
// makes "x", then "x/y"; the root itself is never asked for.
int FileSystem::MakeFolderTree(const std::string& path) {
  if (IsFolder(path)) return 0;
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i != path.size() && path[i] != '/') continue;
    const int err = MakeFolder(path.substr(0, i));
    // EEXIST is expected at every level that is already there.
    if (err && err != EEXIST) return err;
  }
  // A file standing at the path itself turns the accepted EEXIST into ENOTDIR here.
  return IsFolder(path) ? 0 : ENOTDIR;
}

// ---- the null kind ---------------------------------------------------------------

namespace {

// One file or folder of the in-memory file system; it is shared, so a reader still open keeps the
// node after the file is replaced or removed.
struct Node {
  FileKind kind = FileKind::File;
  std::string bytes;
  unsigned mode = 0644;
  uint64_t ino = 0;
  int64_t mtimeNs = 0, atimeNs = 0, ctimeNs = 0;
  bool locked = false;
};

using NodePtr = std::shared_ptr<Node>;

class NullFileSystem;

// Reads one node through its own position; destroying it releases the node's lock only when this
// reader took it.
class NullReader : public FileReader {
 public:
  explicit NullReader(NodePtr node) : node_(std::move(node)) {}
  ~NullReader() override {
    if (locked_) node_->locked = false;
  }
  // Read moves the position by what it got; ReadAt leaves it alone.
  int64_t Read(char* buf, size_t n, int& err) override {
    const int64_t got = ReadAt(pos_, buf, n, err);
    if (got > 0) pos_ += got;
    return got;
  }
  // An offset at or past the end reads 0 bytes, as at the end of a file.
  int64_t ReadAt(int64_t offset, char* buf, size_t n, int& err) override {
    if (node_->kind == FileKind::Folder) {
      err = EISDIR;
      return -1;
    }
    const int64_t size = static_cast<int64_t>(node_->bytes.size());
    if (offset >= size) return 0;
    const size_t take = std::min(n, static_cast<size_t>(size - offset));
    std::memcpy(buf, node_->bytes.data() + offset, take);
    return static_cast<int64_t>(take);
  }
  // A position past the end is allowed; reads there return 0.
  int Seek(int64_t offset) override {
    if (offset < 0) return EINVAL;
    pos_ = offset;
    return 0;
  }
  int Info(FileInfo& out) override;
  // Taking the lock twice from the same reader succeeds; a second reader gets EWOULDBLOCK until
  // the first is destroyed, and a replaced file is a new node, so it starts unlocked.
  int TryLock() override {
    if (locked_) return 0;
    if (node_->locked) return EWOULDBLOCK;
    node_->locked = locked_ = true;
    return 0;
  }
  const Node& node() const { return *node_; }

 private:
  NodePtr node_;
  int64_t pos_ = 0;
  bool locked_ = false;
};

// Keeps every file and folder in one sorted map from normalised absolute path to node; a folder's
// children are the keys that start with its path and a slash, so they sit next to each other.
class NullFileSystem : public FileSystem {
 public:
  // The root and /tmp are there from the start.
  NullFileSystem() {
    Put("/", FileKind::Folder);
    Put("/tmp", FileKind::Folder);
  }

  int Stat(const std::string& path, FileInfo& out) override {
    NodePtr n;
    if (int err = Find(path, n)) return err;
    Fill(*n, out);
    return 0;
  }
  // The null machine has no links.
  int LinkStat(const std::string& path, FileInfo& out) override { return Stat(path, out); }
  // A folder opens, but its reads fail with EISDIR; a node of kind Other is refused like the
  // desktop's devices and FIFOs.
  int OpenRead(const std::string& path, std::unique_ptr<FileReader>& out) override {
    NodePtr n;
    if (int err = Find(path, n)) return err;
    if (n->kind == FileKind::Other) return EACCES;
    out = std::make_unique<NullReader>(n);
    return 0;
  }
  int OpenWrite(const std::string& path, std::unique_ptr<FileWriter>& out, unsigned flags) override;
  // Changes the node itself, so readers still open see the new bytes: "hello" written with "HE"
  // becomes "HEllo", and "ab" written with "xyz" becomes "xyz".
  int WriteInPlace(const std::string& path, std::string_view bytes) override {
    NodePtr n;
    if (int err = Find(path, n)) return err;
    if (n->kind == FileKind::Folder) return EISDIR;
    if (!(n->mode & S_IWUSR)) return EACCES;
    n->bytes.replace(0, std::min(n->bytes.size(), bytes.size()), bytes);
    Touch(*n);
    return 0;
  }
  // Only the entry goes; readers still open keep the node and its bytes.
  int Remove(const std::string& path) override {
    NodePtr n;
    if (int err = Find(path, n)) return err;
    if (n->kind == FileKind::Folder) return EISDIR;
    nodes_.erase(Normal(path));
    return 0;
  }
  // The checks follow rename(2): the target's parent must be a folder, a folder cannot move under
  // itself ("/a" to "/a/b" is EINVAL), a file cannot replace a folder or the reverse, and a folder
  // replaces only an empty one.
  int Rename(const std::string& from, const std::string& to) override {
    NodePtr n, parent;
    if (int err = Find(from, n)) return err;
    const std::string f = Normal(from), t = Normal(to);
    if (int err = Find(Parent(t), parent)) return err;
    if (parent->kind != FileKind::Folder) return ENOTDIR;
    // A rename onto its own path changes nothing once the target's parent is known.
    if (f == t) return 0;
    if (n->kind == FileKind::Folder && t.compare(0, f.size() + 1, f + "/") == 0) return EINVAL;
    auto old = nodes_.find(t);
    if (old != nodes_.end()) {
      if (old->second->kind == FileKind::Folder && n->kind != FileKind::Folder) return EISDIR;
      if (old->second->kind != FileKind::Folder && n->kind == FileKind::Folder) return ENOTDIR;
      if (old->second->kind == FileKind::Folder && HasChildren(t)) return ENOTEMPTY;
    }
    // A folder takes everything under it along.
    std::map<std::string, NodePtr> moved;
    // Every key equal to `f` or under "f/" is taken, so moving "/a" also moves "/a/x" to "<to>/x"
    // but leaves "/ab" alone; collecting first keeps the erasing from disturbing the walk.
    for (auto it = nodes_.begin(); it != nodes_.end();) {
      if (it->first == f || it->first.compare(0, f.size() + 1, f + "/") == 0) {
        moved[t + it->first.substr(f.size())] = it->second;
        it = nodes_.erase(it);
      } else {
        ++it;
      }
    }
    // The nodes themselves move, so inode numbers and times stay, and a replaced target's node is
    // dropped from the map.
    for (auto& [k, v] : moved) nodes_[k] = v;
    return 0;
  }
  int SetMode(const std::string& path, unsigned mode) override {
    NodePtr n;
    if (int err = Find(path, n)) return err;
    // Only the permission and set-id/sticky bits are kept.
    n->mode = mode & 07777;
    return 0;
  }
  // Any existing entry at the path, file or folder, is EEXIST; the mode is clipped by 0755, so
  // 0777 becomes 0755.
  int MakeFolder(const std::string& path, unsigned mode) override {
    const std::string p = Normal(path);
    if (nodes_.count(p)) return EEXIST;
    NodePtr parent;
    if (int err = Find(Parent(p), parent)) return err;
    if (parent->kind != FileKind::Folder) return ENOTDIR;
    Put(p, FileKind::Folder)->mode = mode & 0755;
    return 0;
  }
  int RemoveFolder(const std::string& path) override {
    NodePtr n;
    if (int err = Find(path, n)) return err;
    const std::string p = Normal(path);
    if (n->kind != FileKind::Folder) return ENOTDIR;
    // The root is never removed.
    if (p == "/") return EBUSY;
    if (HasChildren(p)) return ENOTEMPTY;
    nodes_.erase(p);
    return 0;
  }
  // upper_bound starts just past the folder's own prefix, and the sorted order ends the walk at
  // the first key without it; only names with no further slash are direct children, so "/a/b/c" is
  // not listed under "/a".
  int List(const std::string& path, std::vector<FolderEntry>& out) override {
    out.clear();
    NodePtr n;
    if (int err = Find(path, n)) return err;
    if (n->kind != FileKind::Folder) return ENOTDIR;
    const std::string p = Normal(path);
    const std::string prefix = p == "/" ? p : p + "/";
    for (auto it = nodes_.upper_bound(prefix); it != nodes_.end(); ++it) {
      if (it->first.compare(0, prefix.size(), prefix) != 0) break;
      const std::string rest = it->first.substr(prefix.size());
      if (!rest.empty() && rest.find('/') == std::string::npos) out.push_back({rest, it->second->kind});
    }
    return 0;
  }
  // No links exist here, so the real path is the normalised one, given the path exists.
  int RealPath(const std::string& path, std::string& out) override {
    NodePtr n;
    if (int err = Find(path, n)) return err;
    out = Normal(path);
    return 0;
  }
  int CurrentFolder(std::string& out) override {
    out = cwd_;
    return 0;
  }
  int ChangeFolder(const std::string& path) override {
    NodePtr n;
    if (int err = Find(path, n)) return err;
    if (n->kind != FileKind::Folder) return ENOTDIR;
    cwd_ = Normal(path);
    return 0;
  }
  // Every path of the in-memory file system is on volume 1.
  int VolumeId(const std::string& path, uint64_t& out) override {
    NodePtr n;
    if (int err = Find(path, n)) return err;
    out = 1;
    return 0;
  }

  // For the writer's commit.
  int Commit(const std::string& path, const std::string& bytes, unsigned flags, int64_t atimeNs, int64_t mtimeNs,
             bool makeWritable) {
    // The written file becomes a new node with a new inode number and new times, so readers still
    // open keep the old bytes; it keeps the old file's mode, and the times given to SetTimes apply
    // only when one was set (-1 means none).
    const std::string p = Normal(path);
    NodePtr parent;
    // The tree may have changed since OpenWrite, so every check of CheckWritable is made again
    // here.
    if (int err = Find(Parent(p), parent)) return err;
    if (parent->kind != FileKind::Folder) return ENOTDIR;
    unsigned mode = 0644;
    auto old = nodes_.find(p);
    if (old != nodes_.end()) {
      if (flags & kAtomicNoReplace) return EEXIST;
      if (old->second->kind != FileKind::File) return EISDIR;
      if (!(old->second->mode & S_IWUSR)) return EACCES;
      mode = old->second->mode;
    }
    NodePtr n = Put(p, FileKind::File);
    n->bytes = bytes;
    n->mode = makeWritable ? (mode | S_IWUSR) : mode;
    if (mtimeNs >= 0) {
      n->mtimeNs = mtimeNs;
      n->atimeNs = atimeNs;
    }
    return 0;
  }
  // What OpenWrite refuses before any byte is written.
  int CheckWritable(const std::string& path, unsigned flags) {
    // Refuses what the commit would refuse: a missing or non-folder parent, an existing entry
    // under kAtomicNoReplace, a folder in the way, or a file without the owner's write bit.
    const std::string p = Normal(path);
    NodePtr parent;
    if (int err = Find(Parent(p), parent)) return err;
    if (parent->kind != FileKind::Folder) return ENOTDIR;
    auto old = nodes_.find(p);
    if (old == nodes_.end()) return 0;
    if (flags & kAtomicNoReplace) return EEXIST;
    if (old->second->kind != FileKind::File) return EISDIR;
    return old->second->mode & S_IWUSR ? 0 : EACCES;
  }

 private:
  // Absolute, relative paths taken from the current folder.
  std::string Normal(const std::string& path) const {
    // A relative or empty path is joined to the current folder and normalised again; with "/tmp"
    // current, "a/../b/./c/" becomes "/tmp/b/c".
    if (path.empty() || path[0] != '/') return Normal(cwd_ + "/" + path);
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
      size_t j = path.find('/', i);
      if (j == std::string::npos) j = path.size();
      const std::string part = path.substr(i, j - i);
      // ".." at the root stays at the root, so "/.." is "/"; empty parts from doubled or trailing
      // slashes are dropped.
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      i = j + 1;
    }
    std::string out;
    for (const auto& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
  }
  // Takes a normalised path: "/a/b" gives "/a", and both "/a" and "/" give "/".
  static std::string Parent(const std::string& normal) {
    const size_t cut = normal.find_last_of('/');
    return cut == 0 || cut == std::string::npos ? "/" : normal.substr(0, cut);
  }
  // An empty path is ENOENT; the trailing slash is judged on the path as given, before normalising
  // drops it.
  int Find(const std::string& path, NodePtr& out) {
    if (path.empty()) return ENOENT;
    const std::string p = Normal(path);
    auto it = nodes_.find(p);
    if (it != nodes_.end()) {
      // A name with a trailing slash is a folder's.
      if (path.back() == '/' && it->second->kind != FileKind::Folder) return ENOTDIR;
      out = it->second;
      return 0;
    }
    // A file on the way is ENOTDIR, as POSIX says.
    for (std::string up = Parent(p); up != "/"; up = Parent(up)) {
      auto u = nodes_.find(up);
      if (u != nodes_.end()) return u->second->kind == FileKind::Folder ? ENOENT : ENOTDIR;
    }
    return ENOENT;
  }
  // The first key after the prefix tells it all, since keys under a folder sort together right
  // after it.
  bool HasChildren(const std::string& normal) {
    const std::string prefix = normal == "/" ? normal : normal + "/";
    auto it = nodes_.upper_bound(prefix);
    return it != nodes_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
  }
  // Replaces any entry at that path with a fresh node, which gets the next inode number and the
  // next tick.
  NodePtr Put(const std::string& normal, FileKind kind) {
    auto n = std::make_shared<Node>();
    n->kind = kind;
    n->mode = kind == FileKind::Folder ? 0755 : 0644;
    n->ino = ++lastIno_;
    Touch(*n);
    nodes_[normal] = n;
    return n;
  }
  // Ticks are whole seconds: the first change is at 1 s, the next at 2 s.
  void Touch(Node& n) {
    // Every change is one tick later than the last: a file written twice
    // never shows the same times.
    n.mtimeNs = n.atimeNs = n.ctimeNs = ++ticks_ * 1000000000LL;
  }
  // Every node reports device 1, matching VolumeId.
  static void Fill(const Node& n, FileInfo& out) {
    out.kind = n.kind;
    out.size = static_cast<int64_t>(n.bytes.size());
    out.mtimeNs = n.mtimeNs;
    out.atimeNs = n.atimeNs;
    out.ctimeNs = n.ctimeNs;
    out.dev = 1;
    out.ino = n.ino;
    out.mode = n.mode;
  }
  friend class NullReader;
  std::map<std::string, NodePtr> nodes_;
  std::string cwd_ = "/";
  uint64_t lastIno_ = 0;
  int64_t ticks_ = 0;
};

// Reads the node this reader holds, so a file replaced or removed since it was opened still
// reports the old size and times.
int NullReader::Info(FileInfo& out) {
  out = FileInfo();
  out.kind = node_->kind;
  out.size = static_cast<int64_t>(node_->bytes.size());
  out.mtimeNs = node_->mtimeNs;
  out.atimeNs = node_->atimeNs;
  out.ctimeNs = node_->ctimeNs;
  out.dev = 1;
  out.ino = node_->ino;
  out.mode = node_->mode;
  return 0;
}

// Gathers the bytes in memory; nothing reaches the file system until Commit, after which Write and
// Commit answer EBADF.
class NullWriter : public FileWriter {
 public:
  NullWriter(NullFileSystem& fs, std::string path, unsigned flags)
      : fs_(fs), path_(std::move(path)), flags_(flags) {}
  int Write(std::string_view bytes) override {
    if (done_) return EBADF;
    bytes_.append(bytes);
    return 0;
  }
  // Copies with no cap, since the bytes stay in memory anyway.
  int CopyFrom(FileReader& in) override {
    std::string rest;
    if (int err = ReadRest(in, rest, INT64_MAX)) return err;
    return Write(rest);
  }
  int SetTimes(int64_t atimeNs, int64_t mtimeNs) override {
    atimeNs_ = atimeNs;
    mtimeNs_ = mtimeNs;
    return 0;
  }
  int MakeWritable() override {
    makeWritable_ = true;
    return 0;
  }
  int Commit() override {
    if (done_) return EBADF;
    done_ = true;
    return fs_.Commit(path_, bytes_, flags_, atimeNs_, mtimeNs_, makeWritable_);
  }

 private:
  NullFileSystem& fs_;
  std::string path_, bytes_;
  unsigned flags_;
  // -1 means no times were given, so the commit keeps the fresh node's own.
  int64_t atimeNs_ = -1, mtimeNs_ = -1;
  bool makeWritable_ = false, done_ = false;
};

// Checks up front so a refused write fails before any byte is gathered.
int NullFileSystem::OpenWrite(const std::string& path, std::unique_ptr<FileWriter>& out, unsigned flags) {
  if (int err = CheckWritable(path, flags)) return err;
  out = std::make_unique<NullWriter>(*this, path, flags);
  return 0;
}

// Variables come from the list it was made with, the first match winning on a duplicate name; the
// folders lie under /tmp, and the null file system creates only /tmp of them.
class NullEnvironment : public Environment {
 public:
  NullEnvironment(std::vector<std::pair<std::string, std::string>> vars, int64_t wallTimeNs)
      : vars_(std::move(vars)), wallTimeNs_(wallTimeNs) {}
  std::optional<std::string> Get(const std::string& name) override {
    for (const auto& [k, v] : vars_)
      if (k == name) return v;
    return std::nullopt;
  }
  std::string HomeFolder() override { return "/tmp"; }
  std::string UserName() override { return Get("USER").value_or(""); }
  std::string UserFolderOf(UserFolder kind) override {
    switch (kind) {
      case UserFolder::Pictures: return "/tmp/Pictures";
      case UserFolder::Downloads: return "/tmp/Downloads";
      default: return "/tmp/Documents";
    }
  }
  std::string TempFolder() override { return "/tmp"; }
  // The wall time is the value given at making, and never advances.
  int64_t WallTimeNs() override { return wallTimeNs_; }

 private:
  std::vector<std::pair<std::string, std::string>> vars_;
  int64_t wallTimeNs_;
};

}  // namespace

// Each call makes a fresh tree holding only "/" and "/tmp", independent of the shared one.
std::unique_ptr<FileSystem> MakeNullFiles() { return std::make_unique<NullFileSystem>(); }

std::unique_ptr<Environment> MakeNullEnv(std::vector<std::pair<std::string, std::string>> vars,
                                         int64_t wallTimeNs) {
  return std::make_unique<NullEnvironment>(std::move(vars), wallTimeNs);
}

}  // namespace vl
