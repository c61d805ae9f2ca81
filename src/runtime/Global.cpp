/*
 * Process-wide helpers for the player's text and values: the session's process values (reached
 * through Globals, where the display colour count is kept), line-break expansion, field splitting
 * and replacement on ANSI text, colour and strict integer parsing, proportional fitting of a size,
 * and turning error codes and exceptions into the text shown to the user. NextField is the one
 * field scanner, used by FieldOf with "|" and by ParseColor with ",". StoredActionCharLen carries
 * a quote flag from call to call, so ExpandActionLineBreaks must walk the text from its start.
 */
#include "runtime/Global.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "runtime/Messages.h"
#include "runtime/Session.h"

namespace vl {

ProcessValues& Globals() { return TheSession().Values(); }

void SetDisplayColorDepth(int bits) {
  auto& g = Globals();
  // Only depths 1 to 8 give 2^bits colours (8 gives 256); 0, negative and deeper values all count
  // as 16777216, and manyColors holds only above 256, so depth 8 is not "many".
  g.displayColorCount = bits <= 8 && bits > 0 ? (1 << bits) : 16777216;
  g.manyColors = g.displayColorCount > 256;
}

bool SameTextInvariant(std::string_view a, std::string_view b) { return SameTextAnsi(a, b); }

namespace {
// Every whole character `c` of the text becomes CR LF.
AnsiString CharToLineBreaks(std::string_view text, char c) {
  AnsiString r;
  r.reserve(text.size() + 16);
  size_t pos = 0;
  // Each match adds the text before it and then CR LF, and the search resumes after the match:
  // "a|b|" with '|' gives "a\r\nb\r\n".
  for (size_t f; (f = FindChar(text, c, pos)) != std::string_view::npos; pos = f + 1) {
    r.append(text.substr(pos, f - pos));
    r += "\r\n";
  }
  r.append(text.substr(pos));
  return r;
}
}  // namespace

AnsiString ExpandLineBreaks(std::string_view text) { return CharToLineBreaks(text, '\xB6'); }

AnsiString BarsToLineBreaks(std::string_view text) { return CharToLineBreaks(text, '|'); }

AnsiString ExpandActionLineBreaks(std::string_view text) {
  // In a single-byte code page every 0xB6 is a break; otherwise the walk below decides at each
  // character.
  if (!IsMultiByteCodePage()) return ExpandLineBreaks(text);
  AnsiString r;
  r.reserve(text.size() + 16);
  bool inQuote = false;
  for (size_t i = 0; i < text.size();) {
    const size_t n = StoredActionCharLen(text, i, inQuote);
    // A length of 0 marks a joining 0xB6, which is a single byte, so one byte is skipped.
    if (n == 0) {
      r += "\r\n";
      ++i;
      continue;
    }
    r.append(text.substr(i, n));
    i += n;
  }
  return r;
}

// Returns the byte length of the character at i, or 0 for an 0xB6 that joins lines; inQuote must
// come from the previous call on the same text.
size_t StoredActionCharLen(std::string_view text, size_t i, bool& inQuote) {
  const char c = text[i];
  const size_t n = CharLen(text, i);
  // Between statements 0xB6 joins lines even where it could begin a
  // double-byte character (the lead bytes of 936, 949 and 950 take it, and
  // the next line begins with a command's letters); inside a statement's
  // quotes it is the character it begins.
  if (c == '\xB6' && (n == 1 || !inQuote)) {
    inQuote = false;
    return 0;
  }
  // Only single-byte characters move the quote state: a '"' flips it, and a line end closes an
  // unclosed quote so it cannot reach into the next line.
  if (n == 1) {
    if (c == '"') inQuote = !inQuote;
    else if (c == '\r' || c == '\n') inQuote = false;
  }
  return n;
}

AnsiString ReplaceAll(std::string_view text, std::string_view what, std::string_view with) {
  // An empty `what` would match at every position without advancing, so the text comes back
  // unchanged.
  if (what.empty()) return AnsiString(text);
  AnsiString r;
  size_t pos = 0;
  for (;;) {
    size_t f = FindText(text, what, pos);
    if (f == std::string_view::npos) break;
    r.append(text.substr(pos, f - pos));
    r.append(with);
    // Searching on after the replaced part means replacements are never rescanned: "aaa" with "aa"
    // to "b" gives "ba".
    pos = f + what.size();
  }
  r.append(text.substr(pos));
  return r;
}

bool NextField(std::string_view text, size_t& pos, char sep, bool quotesCount, AnsiString& field) {
  field.clear();
  if (pos > text.size()) return false;
  // After the last field pos is set past the end, so every later call returns false; an empty text
  // yields no field, and a trailing separator adds no empty field ("a|" gives only "a").
  if (pos == text.size()) {
    pos = text.size() + 1;
    return false;
  }
  bool inQuote = false;
  size_t i = pos;
  for (; i < text.size(); i += CharLen(text, i)) {
    char c = text[i];
    if (quotesCount && c == '"') inQuote = !inQuote;
    // A separator ends the field only as a single-byte character outside quotes; the quotes
    // themselves stay in the field.
    if (c == sep && !inQuote && CharLen(text, i) == 1) break;
  }
  field.assign(text.substr(pos, i - pos));
  pos = i + 1;
  return true;
}

AnsiString FieldOf(std::string_view text, int n) {
  if (n < 1) return {};
  size_t pos = 0;
  AnsiString f;
  // Fields count from 1; n below 1 or past the last field gives an empty text.
  for (int i = 1; NextField(text, pos, '|', false, f); ++i)
    if (i == n) return f;
  return {};
}

// Each word is found anywhere, in any case, so "fsBold" counts; the bits are 1 bold, 2 italic, 4
// underline, 8 strikeout.
int FontStyleFromWords(std::string_view text) {
  AnsiString up = AnsiUpper(text);
  int r = 0;
  if (up.find("BOLD") != AnsiString::npos) r |= 1;
  if (up.find("ITALIC") != AnsiString::npos) r |= 2;
  if (up.find("UNDERLINE") != AnsiString::npos) r |= 4;
  if (up.find("STRIKEOUT") != AnsiString::npos) r |= 8;
  return r;
}

namespace {
struct NamedColour {
  const char* name;
  TColor value;
};
// Plain colours keep red in the low byte and blue in the third, the same order ParseColor builds
// from "r,g,b".
constexpr NamedColour kColourNames[] = {
    {"Black", 0x000000},
    {"Maroon", 0x000080},
    {"Green", 0x008000},
    {"Olive", 0x008080},
    {"Navy", 0x800000},
    {"Purple", 0x800080},
    {"Teal", 0x808000},
    {"Gray", 0x808080},
    {"Silver", 0xC0C0C0},
    {"Red", 0x0000FF},
    {"Lime", 0x00FF00},
    {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},
    {"Fuchsia", 0xFF00FF},
    {"Aqua", 0xFFFF00},
    {"White", 0xFFFFFF},
    {"MoneyGreen", 0xC0DCC0},
    {"SkyBlue", 0xF0CAA6},
    {"Cream", 0xF0FBFF},
    {"MedGray", 0xA4A0A0},
    {"ActiveBorder", 0xFF00000A},
    {"ActiveCaption", 0xFF000002},
    {"AppWorkSpace", 0xFF00000C},
    {"Background", 0xFF000001},
    {"BtnFace", 0xFF00000F},
    {"BtnHighlight", 0xFF000014},
    {"BtnShadow", 0xFF000010},
    {"BtnText", 0xFF000012},
    {"CaptionText", 0xFF000009},
    {"Default", 0x20000000},
    {"GradientActiveCaption", 0xFF00001B},
    {"GradientInactiveCaption", 0xFF00001C},
    {"GrayText", 0xFF000011},
    {"Highlight", 0xFF00000D},
    {"HighlightText", 0xFF00000E},
    {"HotLight", 0xFF00001A},
    {"InactiveBorder", 0xFF00000B},
    {"InactiveCaption", 0xFF000003},
    {"InactiveCaptionText", 0xFF000013},
    {"InfoBk", 0xFF000018},
    {"InfoText", 0xFF000017},
    {"Menu", 0xFF000004},
    {"MenuBar", 0xFF00001E},
    {"MenuHighlight", 0xFF00001D},
    {"MenuText", 0xFF000007},
    {"None", 0x1FFFFFFF},
    {"ScrollBar", 0xFF000000},
    {"3DDkShadow", 0xFF000015},
    {"3DLight", 0xFF000016},
    {"Window", 0xFF000005},
    {"WindowFrame", 0xFF000006},
    {"WindowText", 0xFF000008},
};
}  // namespace

bool ParseColor(std::string_view text, TColor& colour) {
  if (!text.empty() && static_cast<unsigned char>(text[0]) >= 65 &&
      static_cast<unsigned char>(text[0]) <= 122) {
    // Names are looked up with the "cl" prefix put in front, so a name that
    // already carries it ("clRed") is not a colour.
    AnsiString withPrefix = "cl" + AnsiString(text);
    for (const auto& n : kColourNames) {
      if (SameTextAnsi(withPrefix, AnsiString("cl") + n.name)) {
        colour = n.value;
        return true;
      }
    }
    return false;
  }
  // Up to three comma fields, missing ones 0 and each kept to its low 8 bits: "255,128" gives
  // 0x0080FF, "300" gives 0x2C; a fourth field is ignored and empty text fails.
  int32_t rgb[3] = {0, 0, 0};
  size_t pos = 0;
  AnsiString field;
  for (int i = 0; i < 3; ++i) {
    if (!NextField(text, pos, ',', false, field)) {
      if (i == 0) {
        if (!StrToIntStrict("", rgb[0])) return false;
      }
      break;
    }
    if (!StrToIntStrict(field, rgb[i])) return false;
  }
  colour = static_cast<TColor>(rgb[0] & 0xFF) | (static_cast<TColor>(rgb[1] & 0xFF) << 8) |
           (static_cast<TColor>(rgb[2] & 0xFF) << 16);
  return true;
}

// Accepts leading spaces, one sign, and "$" or "0x" for hex; any other byte, trailing spaces
// included, fails the whole text.
bool StrToIntStrict(std::string_view t, int32_t& value) {
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  bool neg = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    neg = t[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < t.size() && t[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= t.size()) return false;
  uint64_t acc = 0;
  for (; i < t.size(); ++i) {
    int d;
    char c = t[i];
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    acc = acc * base + d;
    // Stopping past 32 bits keeps the accumulator from overflowing however many digits follow.
    if (acc > 0xFFFFFFFFull) return false;
  }
  if (base == 10) {
    if (neg ? acc > 2147483648ull : acc > 2147483647ull) return false;
    value = neg ? static_cast<int32_t>(-static_cast<int64_t>(acc)) : static_cast<int32_t>(acc);
  } else {
    // Hexadecimal covers the whole 32-bit pattern ($FFFFFFFF is -1).
    int32_t v = static_cast<int32_t>(static_cast<uint32_t>(acc));
    value = neg ? -v : v;
  }
  return true;
}

std::string_view TrimLeftView(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) <= 0x20) ++i;
  return s.substr(i);
}
std::string_view TrimRightView(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && static_cast<unsigned char>(s[n - 1]) <= 0x20) --n;
  return s.substr(0, n);
}
std::string_view TrimView(std::string_view s) { return TrimRightView(TrimLeftView(s)); }

int IntegerFromDigits(std::string_view text) {
  AnsiString kept;
  // Only digits and minus signs are kept: "1,234" gives 1234, while "5-3" fails the strict parse
  // and gives 0, as does text with no digits.
  for (char c : text)
    if ((c >= '0' && c <= '9') || c == '-') kept.push_back(c);
  int32_t v = 0;
  return StrToIntStrict(kept, v) ? v : 0;
}

bool ContainsText(std::string_view text, std::string_view part) {
  return FindText(AnsiUpper(text), AnsiUpper(part)) != AnsiString::npos;
}

void FitInside(int maxWidth, int maxHeight, int& width, int& height) {
  // Any non-positive size leaves both values untouched; otherwise the result may also enlarge,
  // 10x10 in 200x200 becoming 200x200.
  if (width <= 0 || height <= 0 || maxWidth <= 0 || maxHeight <= 0) return;
  const double ratio = static_cast<double>(height) / width;
  auto heightFor = [&](long w) { return static_cast<long>(std::lround(w * ratio)); };
  // The answer is the largest width w <= maxWidth whose rounded height fits;
  // start from the analytic estimate and settle it by single steps.
  long w = std::min<long>(maxWidth, static_cast<long>(std::floor((maxHeight + 0.5) / ratio)));
  if (w < 1) w = 1;
  while (w < maxWidth && heightFor(w + 1) <= maxHeight) ++w;
  while (w > 1 && heightFor(w) > maxHeight) --w;
  width = static_cast<int>(w);
  // A very wide shape still gets a height of at least 1.
  height = static_cast<int>(std::max<long>(1, heightFor(w)));
}

AnsiString ErrorText(int code) {
  switch (code) {
    case 0: return {};
    case 1: return Msg(203);
    case 2: return Msg(204);
    case 3: return Msg(205);
    case 4: return Msg(206);
    case 5: return Msg(207);
    case 6: return Msg(208);
    case 8: return Msg(209);
    case 12: return Msg(210);
    case 15: return Msg(211);
    case 16: return Msg(212);
    case 64: return "The specified network name is no longer available.";
    case 100: return Msg(213);
    case 101: return Msg(214);
    case 106: return Msg(215);
    case 150: return Msg(216);
    case 152: return Msg(217);
    case 154: return Msg(218);
    case 156: return Msg(219);
    case 157: return Msg(220);
    case 158: return Msg(221);
    case 159: return Msg(222);
    case 160: return Msg(223);
    case 161: return Msg(224);
    case 162: return Msg(225);
    case 1231: return "Network unreachable.";
    case 10001: return Msg(226);
    // An unlisted code gets a general message followed by its number, so no code ever yields
    // nothing but 0.
    default: return Msg(227) + std::to_string(code);
  }
}

void ShowErrorMessage(const AnsiString& text) {
  // Empty text shows nothing, so an error code of 0 is never reported.
  if (!text.empty()) Errors().ShowError(text);
}

AnsiString ExceptionText(const std::exception& e) {
  // Input/output errors show the text of their code, and an allocation failure shares the text of
  // code 8.
  if (auto* io = dynamic_cast<const EInOutError*>(&e)) return ErrorText(io->code());
  if (dynamic_cast<const std::bad_alloc*>(&e)) return Msg(209);
  return e.what();
}

void ReportException(const std::exception& e) { ShowErrorMessage(ExceptionText(e)); }

}  // namespace vl
