#pragma once
// Zooming while a publication plays (Ctrl with +, - and 0): Qt draws every
// window at a new scale, as --zoom does at start (platform/ScreenScale.h), so
// widgets, events and the mouse stay in page coordinates. The windows keep
// their size in page coordinates and grow or shrink on the screen.

namespace vl {

// The scale the windows are drawn at now (1 = the publication's own size).
double LiveZoom();
// Draws at `factor` (clamped to 0.25 .. 5). False when this platform cannot
// change its scale while running.
bool SetLiveZoom(double factor);
// The next step up or down from `factor` in the browsers' steps (50%, 67%,
// 75%, 80%, 90%, 100%, 110%, 125%, 150%, 175%, 200%, 250%, 300%, 400%, 500%).
double NextZoomStep(double factor, bool up);

}  // namespace vl
