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
  static size_t done = 0;
  // A step may register more (it loads a part of the program): by index.
  while (done < Steps().size()) {
    const EarlyStartStep step = Steps()[done++];
    step(how);
  }
}

}  // namespace vl
