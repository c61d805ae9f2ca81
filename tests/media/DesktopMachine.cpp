// The tests of this program play sounds and videos from folders on the real disk: the whole
// program works on the desktop machine's files.
#include "support/TestSupport.h"

namespace {
testing::Environment* const kDesktopMachine = testing::AddGlobalTestEnvironment(new vltest::DesktopMachineRun);
}  // namespace
