// How a screen saver's command line chooses its mode.
#include <gtest/gtest.h>

#include "platform/ScreenSaver.h"

using vl::TScreenSaverMode;

// Each case pairs an argument list with the mode and window it must give: "/c" and "-C:1234" give
// the same mode, an unknown letter like "x" gives Run, and the "-window-id" and "-root" forms are
// read too.
TEST(ScreenSaverArgs, TheSecondCharacterDecides) {
  struct {
    std::vector<std::string> args;
    TScreenSaverMode mode;
    // The number in the second argument, decimal or 0x hex, or 0 when it is missing or unreadable,
    // as with "window" or "-5".
    uint64_t window;
  } cases[] = {
      {{}, TScreenSaverMode::Settings, 0},
      {{"/"}, TScreenSaverMode::Settings, 0},
      {{"/c"}, TScreenSaverMode::SettingsParented, 0},
      {{"-C:1234"}, TScreenSaverMode::SettingsParented, 0},
      {{"/s"}, TScreenSaverMode::Run, 0},
      {{"-S"}, TScreenSaverMode::Run, 0},
      {{"/x"}, TScreenSaverMode::Run, 0},
      {{"/p", "4242"}, TScreenSaverMode::Preview, 4242},
      {{"/P", "0x1a00003"}, TScreenSaverMode::Preview, 0x1a00003},
      {{"/p", "window"}, TScreenSaverMode::Preview, 0},
      {{"/p", "-5"}, TScreenSaverMode::Preview, 0},
      {{"/a", "77"}, TScreenSaverMode::Password, 77},
      {{"-window-id", "0x400001"}, TScreenSaverMode::Preview, 0x400001},
      {{"-root"}, TScreenSaverMode::Run, 0},
  };
  for (auto& c : cases) {
    const auto s = vl::ReadScreenSaverArgs(c.args);
    // An empty list is labelled "(none)" so a failing case can still be named.
    const std::string shown = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(s.mode, c.mode) << shown;
    EXPECT_EQ(s.window, c.window) << shown;
  }
}

// The package name's .scr ending decides, in any letter case; a bare "scr" or "a.scrx" does not
// count.
TEST(ScreenSaverArgs, OnlyAScrNameMakesAScreenSaver) {
  EXPECT_EQ(vl::ScreenSaverStartOf("/usr/bin/vellion", "/home/a/pub.pkg", {"/s"}).mode, TScreenSaverMode::None);
  EXPECT_EQ(vl::ScreenSaverStartOf("/usr/bin/vellion", "/home/a/Stars.SCR", {"/s"}).mode, TScreenSaverMode::Run);
  EXPECT_EQ(vl::ScreenSaverStartOf("/opt/stars.scr", "/opt/stars.scr", {}).mode, TScreenSaverMode::Settings);
  EXPECT_FALSE(vl::IsScreenSaverName("scr"));
  EXPECT_FALSE(vl::IsScreenSaverName("a.scrx"));
}
