#include "platform/EarlyStart.h"

#include <vector>

namespace vl {

namespace {

std::vector<EarlyStartStep>& Steps() {
  static std::vector<EarlyStartStep> steps;
  return steps;
}

}  // namespace

EarlyStartRegistrar::EarlyStartRegistrar(EarlyStartStep step) { Steps().push_back(step); }

void RunEarlyStart(const TEarlyStart& how) {
  static bool done = false;
  if (done) return;
  done = true;
  for (EarlyStartStep step : Steps()) step(how);
}

}  // namespace vl
