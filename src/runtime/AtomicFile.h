#pragma once
// The one way the player writes a file: a publication's data (saved
// variables, text files, copies, extracted files, downloads, printed PDFs)
// and its own (the registry store, the extraction folder). A file is never
// opened for writing where it lies. The new content goes to a temporary
// file beside it, ".NAME.vl-XXXXXX", is flushed to the disk, and takes the
// old file's place in one rename, the folder flushed after it; a failure at
// any point, a full disk, a killed player or a power cut leaves the old
// file whole. The temporary file is locked while it is written, so a later
// write of the same name removes one a killed run left (and never one that
// another player is still writing).
//
// - A file that is replaced keeps its mode and, where this process may set
//   it, its owner; a new one gets 0666 less the umask (or the mode asked).
// - A symbolic link at the name is followed and its target replaced, as an
//   ordinary write would write through it. Where a map is installed
//   (SetLinkTargetMap: safe mode confines the targets), the target goes
//   through it, and one it refuses is not written (EACCES).
// - A file that exists but may not be written (read-only, not a regular
//   file) is refused as opening it for writing would be.
// - Every write is held to the disk budget (runtime/DiskBudget.h); a write
//   that would pass it fails with kDiskBudgetSpent and changes nothing.
//
// Results are 0 or an errno value (or kDiskBudgetSpent);
// WriteErrorCode gives the Windows code publications test for.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "runtime/Ansi.h"

namespace vl {

// A write the disk budget refused (no errno has this value).
inline constexpr int kDiskBudgetSpent = 0x10000;

enum AtomicFileFlags : unsigned {
  // Never replaces a file: committing onto a name that is taken fails with
  // EEXIST (a link at the name counts as taken and is not followed).
  kAtomicNoReplace = 1,
  // A file of the run's own scratch folder, which goes with the run: not
  // flushed to the disk, and no stale temporary files looked for.
  kAtomicScratch = 2,
};

class TAtomicFile {
 public:
  // `path`: a native path (absolute, or relative to the current folder).
  // `newMode`: the mode of a file that did not exist; 0: 0666 less umask.
  explicit TAtomicFile(std::string path, unsigned flags = 0, mode_t newMode = 0);
  ~TAtomicFile();
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;

  // Makes the temporary file.
  int Open();
  int Write(std::string_view bytes);
  // Writes the rest of the file open on `fd`.
  int CopyFrom(int fd);
  // For a writer that writes the temporary file by its name (the printer):
  // takes what it wrote as the content, held to the budget.
  int AdoptWritten();
  // Flushes the content and puts it in place of the target.
  int Commit();
  // The same onto `name` (in the same folder). With `replace` false, a
  // name that is taken gives EEXIST and the content stays ready for
  // another name.
  int CommitAt(const std::string& name, bool replace);
  // Removes the temporary file (done by the destructor of an uncommitted one).
  void Abort();

  int Fd() const { return fd_; }
  // Where the content goes: the path, or the target of the link at it.
  const std::string& Target() const { return target_; }
  const std::string& TempPath() const { return temp_; }
  // Whether a file was there, and its status then.
  bool Existed() const { return existed_; }
  const struct stat& Old() const { return old_; }

 private:
  bool Budget(int64_t size);
  std::string path_, target_, folder_, realFolder_, temp_;
  unsigned flags_;
  mode_t newMode_;
  int fd_ = -1;
  bool existed_ = false;
  bool synced_ = false;
  struct stat old_ {};
  int64_t written_ = 0;
};

// The whole of `bytes` as the file at `path`.
int ReplaceFileAtomically(const std::string& path, std::string_view bytes, unsigned flags = 0);
// The file `from` copied as the file at `to` (its bytes only).
int CopyFileAtomically(const std::string& from, const std::string& to, unsigned flags = 0);

// The Windows error code of a failed write: 101 a full disk, 150 a
// read-only file system, 3 a missing folder or a name the file system
// refuses, 5 refused, ...; 0 for 0.
int WriteErrorCode(int err);
// The text [LastError] gets: the disk budget's message naming `what`, or
// ErrorText of the code.
AnsiString WriteErrorText(int err, std::string_view what);

// Safe mode's rule for a link's target: the path the write goes to instead
// (the target, or where a write by the target's own name would land), or
// empty to refuse it.
using LinkTargetMap = std::function<std::string(const std::string& target)>;
void SetLinkTargetMap(LinkTargetMap map);

// Whether `name` (a file name, no folder) is one of the temporary files
// written for the file `target` (a file name too).
bool IsAtomicTempFor(std::string_view name, std::string_view target);

}  // namespace vl
