#include "runtime/DiskBudget.h"

#include <ftw.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>

namespace vl {
namespace {

struct State {
  std::string folder;
  int64_t bytes = kDefaultDiskBudget;
  int64_t entries = kDefaultDiskEntries;
  bool measured = false;
  int64_t usedBytes = 0;
  int64_t usedEntries = 0;
  int chargesSinceMeasure = 0;
  bool entriesSpent = false;  // what the last refusal was about
};

State& S() {
  static State s;
  return s;
}

// Writes by others (the run's /tmp) are seen at the latest after this many
// of ours.
constexpr int kChargesPerMeasure = 64;

int64_t gWalkBytes = 0, gWalkEntries = 0;

// A file being written to take another's place (".NAME.vl-XXXXXX",
// runtime/AtomicFile.h) is counted by its writer as the growth it brings.
bool IsReplacement(const char* path, int base) {
  const std::string_view name(path + base);
  return name.size() > 11 && name[0] == '.' && name.substr(name.size() - 10, 4) == ".vl-";
}

int CountOne(const char* path, const struct stat* st, int flag, struct FTW* ftw) {
  if (ftw->level == 0 || IsReplacement(path, ftw->base)) return 0;  // the folder itself
  ++gWalkEntries;
  if (flag == FTW_F && S_ISREG(st->st_mode)) gWalkBytes += st->st_size;
  return 0;
}

void Measure() {
  State& s = S();
  gWalkBytes = gWalkEntries = 0;
  // Links are counted, never followed; the walk stays on the folder's file
  // system.
  ::nftw(s.folder.c_str(), CountOne, 32, FTW_PHYS | FTW_MOUNT);
  s.usedBytes = gWalkBytes;
  s.usedEntries = gWalkEntries;
  s.measured = true;
  s.chargesSinceMeasure = 0;
}

bool Fits(int64_t bytes, int64_t entries) {
  const State& s = S();
  const bool bytesOk = s.bytes <= 0 || bytes <= 0 || s.usedBytes + bytes <= s.bytes;
  const bool entriesOk = s.entries <= 0 || entries <= 0 || s.usedEntries + entries <= s.entries;
  S().entriesSpent = bytesOk && !entriesOk;
  return bytesOk && entriesOk;
}

}  // namespace

void SetDiskBudget(const std::string& folder, int64_t bytes, int64_t entries) {
  State& s = S();
  s = State();
  if (!folder.empty()) {
    char real[PATH_MAX];
    s.folder = ::realpath(folder.c_str(), real) ? std::string(real) : folder;
  }
  s.bytes = bytes;
  s.entries = entries;
}

const std::string& DiskBudgetFolder() { return S().folder; }
int64_t DiskBudgetBytes() { return S().bytes; }
int64_t DiskBudgetEntries() { return S().entries; }

bool DiskBudgetCovers(const std::string& folder) {
  const std::string& root = S().folder;
  if (root.empty() || folder.compare(0, root.size(), root) != 0) return false;
  return folder.size() == root.size() || folder[root.size()] == '/' || root == "/";
}

bool DiskBudgetAllows(const std::string& folder, int64_t bytes, int64_t entries) {
  if ((bytes <= 0 && entries <= 0) || !DiskBudgetCovers(folder)) return true;
  if (!S().measured) Measure();
  if (Fits(bytes, entries)) return true;
  // Never refuse on a stale count: what was deleted since frees its share.
  Measure();
  return Fits(bytes, entries);
}

void ChargeDisk(const std::string& folder, int64_t bytes, int64_t entries) {
  State& s = S();
  if (!DiskBudgetCovers(folder) || !s.measured) return;
  s.usedBytes += bytes;
  s.usedEntries += entries;
  if (s.usedBytes < 0 || s.usedEntries < 0 || ++s.chargesSinceMeasure >= kChargesPerMeasure) s.measured = false;
}

void MeasureDiskUse(int64_t& bytes, int64_t& entries) {
  bytes = entries = 0;
  if (S().folder.empty()) return;
  Measure();
  bytes = S().usedBytes;
  entries = S().usedEntries;
}

AnsiString DiskBudgetMessage(std::string_view what) {
  const State& s = S();
  const std::string size =
      s.entriesSpent ? std::to_string(s.entries) + " files and folders" : std::to_string(s.bytes >> 20) + " MB";
  return "The publication's disk budget of " + size + " is spent: " + AnsiString(what) + " was refused.";
}

}  // namespace vl
