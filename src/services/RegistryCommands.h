#pragma once
// The store the registry commands of actions read and write: the machine's
// (runtime/Machine.h: in memory on the null machine, the user's on the
// desktop one, the publication's own on the confined one) unless another is
// set (tests).
#include "platform/RegistryStore.h"
#include "runtime/Machine.h"

namespace vl {

inline RegistryStore& ActionRegistry() { return TheMachine().Registry(); }
// nullptr restores the machine's own. The store must outlive its use.
inline void SetActionRegistry(RegistryStore* store) { TheMachine().Install(&MachineParts::registry, store); }

}  // namespace vl
