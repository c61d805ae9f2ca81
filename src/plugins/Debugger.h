#pragma once
// The debugger of a test run: the library "VLDebug.so" in the folder the test
// package names (the first of its test strings). It starts when the
// publication loads, before the plug-ins, hears what the actions do through
// the interpreter's DebuggerLink (runtime/Host.h) and is stopped when the
// main window closes; a chained load keeps it. Its C interface is in the
// public header include/vellion/plugin.h.
//
// A test run whose debugger cannot be loaded, lacks Debug_Start or whose
// Debug_Start answers 0 shows message 322 and ends.
#include "runtime/Ansi.h"

namespace vl {

// Loads and starts the library in `folder` (a publication's folder name,
// through the path layer). False when it did not start; nothing is shown.
bool StartDebugger(const AnsiString& folder, int runMode);
// Debug_Stop, and the session is detached; the library stays loaded until
// UnloadDebugger (the close may come from inside one of its own calls).
void StopDebugger();
void UnloadDebugger();
bool DebuggerRunning();

}  // namespace vl
