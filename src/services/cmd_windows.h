#pragma once
// What the window commands share with SendKeys to another program.
#include <cstdint>
#include <functional>

#include "actions/CommandApi.h"
#include "services/WindowHost.h"

namespace vl {

// The main window of the program `reference` names (started first when
// `mayStart` and it does not run); false with [LastError] set: no X11, not
// found (332), no window (331).
bool ForeignTarget(CommandContext& c, const AnsiString& reference, bool mayStart, ForeignWindow& window);

// The main window of process `pid`, waited for on the clock (following real
// time) up to `limitMs` or until `giveUp` says so; 0 when none came.
ForeignWindow WaitForMainWindow(int pid, int64_t limitMs, const std::function<bool()>& giveUp);

}  // namespace vl
