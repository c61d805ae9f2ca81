// The tests that draw text on the offscreen platform draw with the fonts of
// headless runs, so their pictures do not depend on what fonts and font
// settings the machine (or its user) has. Runs before main, before anything
// reads fonts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/HeadlessFonts.h"

namespace {

const bool kPinned = [] {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!platform || std::strcmp(platform, "offscreen") != 0) return false;
  std::string why;
  if (vl::PinHeadlessFonts(why)) return true;
  std::fprintf(stderr, "tests: %s\n", why.c_str());
  return false;
}();

}  // namespace
