/*
 * Keeps the budget and each use's charge in process-wide atomics; ChargeMemory adds signed deltas
 * per use, and MemoryBudgetAllows weighs their sum plus a request against the budget.
 */
#include "runtime/MemoryBudget.h"

#include <string>

namespace vl {
namespace {

std::atomic<int64_t> gBudget{kDefaultMemoryBudget};
std::atomic<int64_t> gCharged[3];

}  // namespace

int64_t MemoryBudget() { return gBudget.load(); }
void SetMemoryBudget(int64_t bytes) { gBudget.store(bytes < 0 ? 0 : bytes); }

int64_t MemoryCharged(MemoryUse use) { return gCharged[static_cast<int>(use)].load(); }

int64_t MemoryChargedTotal() {
  int64_t sum = 0;
  for (const auto& c : gCharged) sum += c.load();
  return sum;
}

void ChargeMemory(MemoryUse use, int64_t delta) { gCharged[static_cast<int>(use)] += delta; }

bool MemoryBudgetAllows(int64_t more) {
  const int64_t budget = gBudget.load();
  // A budget of 0 means none, and a release always passes; else, with 4096 MB budgeted and 4000 MB
  // charged, 100 MB more makes 4100, refused.
  return budget <= 0 || more <= 0 || MemoryChargedTotal() + more <= budget;
}

AnsiString MemoryBudgetMessage(std::string_view what) {
  return "The publication's memory budget of " + std::to_string(gBudget.load() >> 20) + " MB is spent: " +
         AnsiString(what) + " was refused.";
}

}  // namespace vl
