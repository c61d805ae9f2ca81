// The scale chosen before the application exists: full screen fills the
// screen, --zoom and --zoom fit for windows, the display switch left alone.
#include "platform/ScreenScale.h"

#include <gtest/gtest.h>

namespace {

using vl::TPublicationFrame;
using vl::TScaleRequest;
using vl::TScreenBeforeStart;

// Builds a known screen at the origin whose work area has the same width but only workH of height,
// so a case can shrink the usable height below the screen's; the desktop scale defaults to 1.
TScreenBeforeStart Screen(int w, int h, int workH, double desktop = 1) {
  TScreenBeforeStart s;
  s.known = true;
  s.screen = QRect(0, 0, w, h);
  s.work = QRect(0, 0, w, workH);
  s.desktopScale = desktop;
  return s;
}

// Each case feeds one frame, screen and request to ChooseStartScale and expects one factor; in a
// request the three fields are, by the case names, the zoom, whether fit is asked and whether the
// display switch is asked.
TEST(ScreenScale, ChoosesByStyleScreenAndRequest) {
  TPublicationFrame windowed;  // 640x480, style 0
  TPublicationFrame full;
  full.windowStyle = 1;
  TPublicationFrame fullAuto = full;
  fullAuto.autoSize = true;
  TPublicationFrame fullMode = full;
  fullMode.asksDisplayMode = true;
  TPublicationFrame small;
  small.width = 320;
  small.height = 240;
  // In the full-screen rows the default 640x480 page gives 1080 / 480 = 2.25, and on the HiDPI
  // screen 2160 / 480 = 4.5 halved by the desktop's 2 is also 2.25; in the work-area row (600 -
  // 64) / 240 = 2.23 falls to 2 in quarters.
  const struct {
    const char* what;
    TPublicationFrame pub;
    TScreenBeforeStart screen;
    TScaleRequest request;
    double factor;
  } kCases[] = {
      {"windowed, nothing asked", windowed, Screen(1920, 1080, 1040), {}, 1},
      {"full screen fills 1440x1080", full, Screen(1920, 1080, 1040), {}, 2.25},
      {"full screen at a whole factor", full, Screen(1920, 1440, 1400), {}, 3},
      {"full screen larger than the screen shrinks", full, Screen(320, 240, 240), {}, 0.5},
      {"a HiDPI desktop scales already", full, Screen(3840, 2160, 2100, 2), {}, 2.25},
      {"full screen wins over a zoom", full, Screen(1920, 1080, 1040), {2, false, false}, 2.25},
      {"an auto-sized page fills the screen itself", fullAuto, Screen(1920, 1080, 1040), {}, 1},
      {"the display switch, asked for", fullMode, Screen(1920, 1080, 1040), {0, false, true}, 1},
      {"the display switch without a mode to set", full, Screen(1920, 1080, 1040), {0, false, true}, 2.25},
      {"no screen known", full, TScreenBeforeStart(), {}, 1},
      {"--zoom 1.5", windowed, Screen(1920, 1080, 1040), {1.5, false, false}, 1.5},
      {"--zoom 3 on a HiDPI desktop is three times its size there", windowed, Screen(3840, 2160, 2100, 2),
       {3, false, false}, 3},
      // (1024 - 16) / 320 = 3.15, (768 - 64) / 240 = 2.93: 2.75 in quarters.
      {"--zoom fit", small, Screen(1024, 768, 768), {0, true, false}, 2.75},
      {"--zoom fit minds the work area", small, Screen(1024, 768, 600), {0, true, false}, 2},
      {"--zoom fit on a small screen shrinks", windowed, Screen(640, 480, 480), {0, true, false}, 0.75},
      {"--zoom fit without a screen", small, TScreenBeforeStart(), {0, true, false}, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Every expected factor is a multiple of a quarter or 1.5, exact in binary, so the double
    // comparison holds.
    EXPECT_DOUBLE_EQ(vl::ChooseStartScale(c.pub, c.screen, c.request), c.factor);
  }
}

}  // namespace
