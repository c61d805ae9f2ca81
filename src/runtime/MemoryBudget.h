#pragma once
// The run's memory budget: what a publication can make the player hold, its
// variables' values, its decoded pictures and its scripts' heap, together.
// Each item has its own caps elsewhere; this caps the sum, so that a loop
// making variables, a package of many huge pictures or a script allocating
// without end meets a clear error instead of the machine's memory. The
// budget is generous (ordinary publications never meet it) and tighter in
// safe mode.
//
// Everything here runs on the user-interface thread, except that the
// script's charge may be read from the thread that watches the script.
#include <atomic>
#include <cstdint>
#include <string_view>

#include "runtime/Ansi.h"

namespace vl {

enum class MemoryUse { Variables = 0, Pictures = 1, Scripts = 2 };

inline constexpr int64_t kDefaultMemoryBudget = int64_t(4) << 30;
// A safe run, the player's own memory included, stays well under 2 GB.
inline constexpr int64_t kSafeMemoryBudget = int64_t(1) << 30;

// The budget in force (bytes); 0: none.
int64_t MemoryBudget();
void SetMemoryBudget(int64_t bytes);
// What each use holds now, and all together.
int64_t MemoryCharged(MemoryUse use);
int64_t MemoryChargedTotal();
// Records that `use` holds `delta` bytes more (or fewer, when negative).
void ChargeMemory(MemoryUse use, int64_t delta);
// True when `more` bytes more stay within the budget.
bool MemoryBudgetAllows(int64_t more);
// "The publication's memory budget of N MB is spent: WHAT was refused."
AnsiString MemoryBudgetMessage(std::string_view what);

}  // namespace vl
