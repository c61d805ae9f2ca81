/*
 * Holds the single process-wide table of hooks, made on first use.
 */
#include "platform/FloatHost.h"

namespace vl {

TFloatingHost& FloatingHost() {
  static TFloatingHost host;
  return host;
}

}  // namespace vl
