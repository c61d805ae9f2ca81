#pragma once
// Work that must be done before the application object exists, registered
// from the subsystem that needs it with a static registrar and run by the
// program entry just before it makes the application. The web-browser pane
// registers its URL scheme "vellion-ie" here (Qt WebEngine takes custom
// schemes only before the application starts; the scheme stays the
// process's own, nothing is registered with the desktop).
#include <functional>

namespace vl {

struct BeforeApplicationRegistrar {
  explicit BeforeApplicationRegistrar(std::function<void()> fn);
};

// Runs every registered hook once, in registration order.
void RunBeforeApplicationHooks();

}  // namespace vl
