#pragma once
// The order of the lifecycle's participants (runtime/Lifecycle.h), by name.
#include <string>
#include <vector>

namespace vl {

const std::vector<std::string>& LifecycleOrder();

}  // namespace vl
