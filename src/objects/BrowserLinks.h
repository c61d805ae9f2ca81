#pragma once
// The address rules of the web-browser object, apart from any engine: which
// names are internet addresses, the player links that run actions, and the
// package's own scheme that pages inside the package are read through.
#include <string_view>

#include "runtime/Ansi.h"

namespace vl {

// The scheme packaged pages and everything they load are read through.
inline constexpr std::string_view kPackScheme = "vellion-ie";

// Whether a URL names the internet (or a file: address) rather than a
// file of the publication.
bool IsInternetAddress(std::string_view url);

// "%" and two hexadecimal digits become that byte; a "%" without them stays.
AnsiString PercentDecode(std::string_view text);

// The link prefix of a publication: its title without blanks and ":", in
// upper case ("" for an empty title).
AnsiString TitleLinkPrefix(std::string_view title);

// A player link ("vellion:" or the title prefix, any case): true with the
// action line it carries, percent-decoded, "\xB6" as line breaks.
bool PlayerLinkAction(std::string_view url, std::string_view titlePrefix, AnsiString& action);

// The URL as actions see it: without its first "vellion-ie:".
AnsiString WithoutPackScheme(std::string_view url);

}  // namespace vl
