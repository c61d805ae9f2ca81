#pragma once
// What the window commands share with SendKeys to another program.
#include "actions/CommandApi.h"
#include "services/WindowHost.h"

namespace vl {

// The main window of the program `reference` names (started first when
// `mayStart` and it does not run); false with [LastError] set: no X11, not
// found (332), no window (331).
bool ForeignTarget(CommandContext& c, const AnsiString& reference, bool mayStart, ForeignWindow& window);

}  // namespace vl
