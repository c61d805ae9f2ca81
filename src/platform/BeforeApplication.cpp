/*
 * Registrars append hooks to a lazily built static list, so static registrars in other files find
 * it ready; the first run calls each hook in order.
 */
#include "platform/BeforeApplication.h"

#include <vector>

namespace vl {
namespace {

std::vector<std::function<void()>>& Hooks() {
  static std::vector<std::function<void()>> hooks;
  return hooks;
}

}  // namespace

BeforeApplicationRegistrar::BeforeApplicationRegistrar(std::function<void()> fn) { Hooks().push_back(std::move(fn)); }

void RunBeforeApplicationHooks() {
  static bool ran = false;
  if (ran) return;
  ran = true;
  for (auto& h : Hooks()) h();
}

}  // namespace vl
