// Linked into each test program whose tests play publications and write
// their files in folders on the real disk (the list is tests/CMakeLists.txt's
// VL_DESKTOP_TEST_DIRS): the whole program works on the desktop machine's
// files and environment.
#include "support/TestSupport.h"

namespace {
testing::Environment* const kDesktopMachine = testing::AddGlobalTestEnvironment(new vltest::DesktopMachineRun);
}  // namespace
