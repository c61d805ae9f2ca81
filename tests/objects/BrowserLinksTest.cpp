// The web-browser object's address rules: which names are internet
// addresses, player links and their decoding, the package scheme stripped.
#include <gtest/gtest.h>

#include "objects/BrowserLinks.h"

namespace vl {
namespace {

TEST(BrowserLinks, InternetAddresses) {
  const struct {
    const char* url;
    bool internet;
  } cases[] = {
      {"http://example.org/a.html", true}, {"HTTPS:\\\\x\\y", true}, {"ftp://host/f", true},
      {"www.example.org", true},          {"file:///tmp/a.html", true}, {"main.html", false},
      {"pages\\www.html", false},         {"about:blank", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsInternetAddress(c.url), c.internet) << c.url;
}

TEST(BrowserLinks, PlayerLinksAreDecodedWithLineBreaks) {
  AnsiString action;
  ASSERT_TRUE(PlayerLinkAction("VeLLion:SetVar%20%22[A]%22%20%22x%B6y%22", "", action));
  EXPECT_EQ(action, "SetVar \"[A]\" \"x\r\ny\"");
  // The title prefix works as "vellion:" does; other schemes are no links.
  ASSERT_TRUE(PlayerLinkAction("mypub:Beep", TitleLinkPrefix("My Pub"), action));
  EXPECT_EQ(action, "Beep");
  EXPECT_FALSE(PlayerLinkAction("http://x/", TitleLinkPrefix("My Pub"), action));
  EXPECT_FALSE(PlayerLinkAction("anything:Beep", TitleLinkPrefix(""), action));
}

TEST(BrowserLinks, MalformedEscapesStayAsWritten) {
  EXPECT_EQ(PercentDecode("100%"), "100%");
  EXPECT_EQ(PercentDecode("%zz%4"), "%zz%4");
  EXPECT_EQ(PercentDecode("%41%e8"), "A\xE8");
}

TEST(BrowserLinks, PackSchemeIsStrippedForActions) {
  EXPECT_EQ(WithoutPackScheme("vellion-ie:main.html"), "main.html");
  EXPECT_EQ(WithoutPackScheme("http://x/"), "http://x/");
  EXPECT_EQ(TitleLinkPrefix(" A b "), "AB:");
}

}  // namespace
}  // namespace vl
