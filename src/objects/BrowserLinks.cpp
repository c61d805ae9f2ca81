// Address rules of the web-browser object.
#include "objects/BrowserLinks.h"

#include "runtime/Ansi.h"
#include "runtime/Global.h"

namespace vl {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && SameTextInvariant(s.substr(0, prefix.size()), prefix);
}

}  // namespace

bool IsInternetAddress(std::string_view url) {
  const AnsiString u = AnsiUpper(url);
  if (u.find("FILE://") != AnsiString::npos) return true;
  for (std::string_view mark : {"://", "HTTP:/", "HTTPS:/", "HTTP:\\", "HTTPS:\\"})
    if (u.find(mark) != AnsiString::npos) return true;
  return u.rfind("WWW.", 0) == 0;
}

// Reads at most two characters past a "%": "a%41b" gives "aAb", while "%4g" and a trailing "%4"
// are copied as they stand.
AnsiString PercentDecode(std::string_view text) {
  AnsiString out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Only blanks are dropped: the title "My Book" gives "MYBOOK:", and a title of blanks alone gives
// "".
AnsiString TitleLinkPrefix(std::string_view title) {
  AnsiString t;
  for (char c : title)
    if (c != ' ') t += c;
  if (t.empty()) return {};
  return AnsiUpper(t) + ":";
}

// "VELLION:" is tried before the title prefix, so a title whose prefix is also "VELLION:" changes
// nothing; the action is decoded before its line breaks are expanded.
bool PlayerLinkAction(std::string_view url, std::string_view titlePrefix, AnsiString& action) {
  size_t skip = 0;
  if (StartsWithNoCase(url, "VELLION:"))
    skip = 8;
  else if (!titlePrefix.empty() && StartsWithNoCase(url, titlePrefix))
    skip = titlePrefix.size();
  else
    return false;
  action = ExpandActionLineBreaks(PercentDecode(url.substr(skip)));
  return true;
}

// The match ignores case, but the rest of the URL keeps its own: "Vellion-IE:Page.htm" gives
// "Page.htm".
AnsiString WithoutPackScheme(std::string_view url) {
  const AnsiString u(url);
  const AnsiString prefix = AnsiString(kPackScheme) + ":";
  const size_t at = AnsiUpper(u).find(AnsiUpper(prefix));
  if (at == AnsiString::npos) return u;
  return u.substr(0, at) + u.substr(at + prefix.size());
}

}  // namespace vl
