#pragma once
// The run's disk budget: what a publication can leave in the one folder it
// owns (safe mode's data folder, with the run's folder and its /tmp
// inside): the bytes of its files and the number of its files and folders.
// Every write of the player into that folder goes through the atomic writer
// (runtime/AtomicFile.h), which asks here first; a write that would pass
// the budget is refused with DiskBudgetMessage and changes nothing. Writes
// elsewhere are not counted. Without a folder there is no budget.
//
// The count is taken by walking the folder when first needed, kept up to
// date by the writes that pass, and taken again before any refusal (a file
// deleted meanwhile frees its share) and every so many writes (other
// processes of the run write into its /tmp).
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/Ansi.h"

namespace vl {

inline constexpr int64_t kDefaultDiskBudget = int64_t(1) << 30;
// A file system's inodes run out long before 100000 small files matter to
// a publication's data.
inline constexpr int64_t kDefaultDiskEntries = 100000;

// The folder the budget covers (made absolute and free of links here);
// empty: no budget. `bytes` or `entries` of 0 leaves that count free.
void SetDiskBudget(const std::string& folder, int64_t bytes = kDefaultDiskBudget,
                   int64_t entries = kDefaultDiskEntries);
const std::string& DiskBudgetFolder();
int64_t DiskBudgetBytes();
int64_t DiskBudgetEntries();

// Whether `folder` (a real path, links followed) lies in the budget's folder.
bool DiskBudgetCovers(const std::string& folder);
// True when `bytes` more bytes and `entries` more files or folders in
// `folder` stay within the budget (always true for a folder it does not
// cover, and for growth of zero or less).
bool DiskBudgetAllows(const std::string& folder, int64_t bytes, int64_t entries);
// Records a change that was made in `folder`.
void ChargeDisk(const std::string& folder, int64_t bytes, int64_t entries);
// What the folder holds now, counted afresh.
void MeasureDiskUse(int64_t& bytes, int64_t& entries);

// "The publication's disk budget of N MB is spent: WHAT was refused." (or
// "of N files and folders" when the count of entries is what is spent).
AnsiString DiskBudgetMessage(std::string_view what);

}  // namespace vl
