#include "runtime/Ansi.h"

#include <QString>
#include <array>
#include <iconv.h>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace vl {
namespace {

// Windows-1252 bytes 0x80..0x9F; 0 marks bytes the code page leaves undefined
// (they map to the C1 control of the same value, as Windows does).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

constexpr uint16_t kNone = 0xFFFF;

struct CodePageTables {
  int codePage = 1252;
  bool multi = false;
  std::array<bool, 256> lead{};
  std::array<char16_t, 256> toUnicode{};
  // Double-byte code pages: the character of lead << 8 | second byte.
  std::vector<char16_t> pairs;
  std::array<unsigned char, 256> fold{};
  std::array<unsigned char, 256> upper{};
  // Unicode -> a byte (below 0x100) or lead << 8 | second byte; kNone.
  std::vector<uint16_t> reverse;
};

// The lead-byte ranges Windows gives the double-byte code pages.
bool LeadRanges(int codePage, std::array<bool, 256>& lead) {
  lead.fill(false);
  auto range = [&](int a, int b) {
    for (int i = a; i <= b; ++i) lead[static_cast<size_t>(i)] = true;
  };
  switch (codePage) {
    case 932: range(0x81, 0x9F); range(0xE0, 0xFC); return true;
    case 936: case 949: case 950: range(0x81, 0xFE); return true;
    default: return false;
  }
}

void BuildFolding(CodePageTables& t) {
  for (int i = 0; i < 256; ++i) {
    t.fold[i] = static_cast<unsigned char>(i);
    t.upper[i] = static_cast<unsigned char>(i);
  }
  // Fold through Unicode: a byte folds to the byte whose character is the
  // lower-case form of its own, when the code page has that character as a
  // single byte. Lead bytes fold to themselves.
  std::array<int, 65536> back;
  back.fill(-1);
  for (int i = 0; i < 256; ++i)
    if (!t.lead[i]) back[t.toUnicode[i]] = i;
  for (int i = 0; i < 256; ++i) {
    if (t.lead[i]) continue;
    QChar c(t.toUnicode[i]);
    char16_t lo = c.toLower().unicode();
    char16_t up = c.toUpper().unicode();
    if (lo != c.unicode() && back[lo] >= 0) t.fold[i] = static_cast<unsigned char>(back[lo]);
    if (up != c.unicode() && back[up] >= 0) t.upper[i] = static_cast<unsigned char>(back[up]);
  }
}

void BuildReverse(CodePageTables& t) {
  t.reverse.assign(65536, kNone);
  // Single bytes win over pairs, and the lowest code over duplicates (the
  // double-byte tables hold a few characters twice).
  if (t.multi) {
    for (int v = 0xFFFF; v >= 0x8100; --v) {
      if (!t.lead[static_cast<size_t>(v >> 8)] || (v & 0xFF) < 0x40) continue;
      char16_t u = t.pairs[static_cast<size_t>(v)];
      if (u != 0xFFFD) t.reverse[u] = static_cast<uint16_t>(v);
    }
  }
  for (int i = 255; i >= 0; --i)
    if (!t.lead[i] && t.toUnicode[i] != 0xFFFD) t.reverse[t.toUnicode[i]] = static_cast<uint16_t>(i);
}

CodePageTables Make1252() {
  CodePageTables t;
  t.codePage = 1252;
  for (int i = 0; i < 256; ++i) t.toUnicode[i] = static_cast<char16_t>(i);
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i]) t.toUnicode[0x80 + i] = kCp1252High[i];
  BuildFolding(t);
  BuildReverse(t);
  return t;
}

// One character through iconv: its UTF-16 unit, or 0xFFFD when the bytes are
// not a character of the code page (or need more than one unit).
char16_t Convert(iconv_t cd, const unsigned char* bytes, size_t n) {
  char in[2] = {static_cast<char>(bytes[0]), n > 1 ? static_cast<char>(bytes[1]) : '\0'};
  char out[8];
  char* ip = in;
  char* op = out;
  size_t il = n, ol = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // Hebrew and Vietnamese convert with state (a letter waits for its
  // combining marks): the final call hands over what was held back.
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0 ||
      iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1) || ol != sizeof out - 2)
    return 0xFFFD;
  return static_cast<char16_t>(static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8));
}

bool MakeFromIconv(int codePage, CodePageTables& t) {
  std::string name = "CP" + std::to_string(codePage);
  iconv_t cd = iconv_open("UTF-16LE", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  t.codePage = codePage;
  t.multi = LeadRanges(codePage, t.lead);
  for (int i = 0; i < 256; ++i) {
    if (i < 0x80) {
      t.toUnicode[i] = static_cast<char16_t>(i);
      continue;
    }
    if (t.lead[i]) {
      t.toUnicode[i] = 0xFFFD;  // a lead byte standing alone
      continue;
    }
    const unsigned char b = static_cast<unsigned char>(i);
    char16_t u = Convert(cd, &b, 1);
    // A byte the code page leaves undefined keeps a character of its own, so
    // that it survives a trip through the screen: the C1 control of the same
    // value (as Windows-1252 does) or a private-use character.
    if (u == 0xFFFD) u = static_cast<char16_t>(i < 0xA0 ? i : 0xF000 + i);
    t.toUnicode[i] = u;
  }
  if (t.multi) {
    t.pairs.assign(65536, 0xFFFD);
    for (int l = 0x81; l < 0x100; ++l) {
      if (!t.lead[static_cast<size_t>(l)]) continue;
      for (int s = 0x40; s < 0x100; ++s) {
        const unsigned char pair[2] = {static_cast<unsigned char>(l), static_cast<unsigned char>(s)};
        t.pairs[static_cast<size_t>(l << 8 | s)] = Convert(cd, pair, 2);
      }
    }
  }
  iconv_close(cd);
  BuildFolding(t);
  BuildReverse(t);
  return true;
}

std::unique_ptr<CodePageTables>& Holder() {
  static std::unique_ptr<CodePageTables> t = std::make_unique<CodePageTables>(Make1252());
  return t;
}

const CodePageTables& Tables() { return *Holder(); }

}  // namespace

namespace detail {
// Constant-initialized, so that texts compared by other files' static
// initializers see the default code page (which has no lead bytes).
constexpr bool kNoLeadBytes[256] = {};
const bool* gLeadBytes = kNoLeadBytes;
}

int ActiveCodePage() { return Tables().codePage; }
bool IsMultiByteCodePage() { return Tables().multi; }

bool IsKnownCodePage(int codePage) {
  if (codePage == 1252 || codePage == Tables().codePage) return true;
  if (codePage <= 0 || codePage > 65535 || codePage == 65001 || codePage == 1200) return false;
  std::string name = "CP" + std::to_string(codePage);
  iconv_t cd = iconv_open("UTF-16LE", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

bool SetActiveCodePage(int codePage) {
  if (codePage == Tables().codePage) return true;
  auto t = std::make_unique<CodePageTables>();
  if (codePage == 1252)
    *t = Make1252();
  else if (codePage <= 0 || codePage == 65001 || !MakeFromIconv(codePage, *t))
    return false;
  detail::gLeadBytes = t->lead.data();
  Holder() = std::move(t);
  return true;
}

size_t FindChar(std::string_view s, char c, size_t from) {
  if (!Tables().multi || static_cast<unsigned char>(c) < 0x40) return s.find(c, from);
  for (size_t i = from; i < s.size(); i += CharLen(s, i))
    if (s[i] == c) return i;
  return std::string_view::npos;
}

size_t FindCharOf(std::string_view s, std::string_view set, size_t from) {
  if (!Tables().multi) return s.find_first_of(set, from);
  for (size_t i = from; i < s.size(); i += CharLen(s, i))
    if (set.find(s[i]) != std::string_view::npos) return i;
  return std::string_view::npos;
}

size_t FindText(std::string_view s, std::string_view what, size_t from) {
  if (!Tables().multi) return s.find(what, from);
  if (what.empty()) return from <= s.size() ? from : std::string_view::npos;
  for (size_t i = from; i + what.size() <= s.size(); i += CharLen(s, i))
    if (s.compare(i, what.size(), what) == 0) return i;
  return std::string_view::npos;
}

size_t RFindCharOf(std::string_view s, std::string_view set) {
  if (!Tables().multi) return s.find_last_of(set);
  size_t found = std::string_view::npos;
  for (size_t i = 0; i < s.size(); i += CharLen(s, i))
    if (set.find(s[i]) != std::string_view::npos) found = i;
  return found;
}

void ReplaceChar(AnsiString& s, char from, char to) {
  for (size_t i = 0; i < s.size(); i += CharLen(s, i))
    if (s[i] == from) s[i] = to;
}

size_t CharCount(std::string_view s) {
  if (!Tables().multi) return s.size();
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i += CharLen(s, i)) ++n;
  return n;
}

size_t CharOffset(std::string_view s, size_t index) {
  if (!Tables().multi) return index < s.size() ? index : s.size();
  size_t i = 0;
  for (; i < s.size() && index > 0; --index) i += CharLen(s, i);
  return i;
}

unsigned char FoldByte(unsigned char c) { return Tables().fold[c]; }
unsigned char UpperByte(unsigned char c) { return Tables().upper[c]; }

namespace {
AnsiString MapCase(std::string_view s, const std::array<unsigned char, 256>& m) {
  AnsiString r(s);
  if (!Tables().multi) {
    for (auto& ch : r) ch = static_cast<char>(m[static_cast<unsigned char>(ch)]);
    return r;
  }
  for (size_t i = 0; i < r.size();) {
    const size_t n = CharLen(r, i);
    if (n == 1) r[i] = static_cast<char>(m[static_cast<unsigned char>(r[i])]);
    i += n;
  }
  return r;
}
}  // namespace

AnsiString AnsiLower(std::string_view s) { return MapCase(s, Tables().fold); }
AnsiString AnsiUpper(std::string_view s) { return MapCase(s, Tables().upper); }

bool MatchTextAt(std::string_view s, size_t i, std::string_view what, bool exact) {
  if (i + what.size() > s.size()) return false;
  const auto& t = Tables();
  const auto& f = t.fold;
  for (size_t k = 0; k < what.size();) {
    const unsigned char a = static_cast<unsigned char>(s[i + k]), b = static_cast<unsigned char>(what[k]);
    const size_t n = t.multi ? CharLen(what, k) : 1;
    if (n == 2) {
      // A double-byte character matches only itself, and only where the
      // text has a whole character too.
      if (CharLen(s, i + k) != 2 || s[i + k + 1] != what[k + 1] || a != b) return false;
    } else if (a != b && (exact || f[a] != f[b] || (t.multi && CharLen(s, i + k) != 1))) {
      return false;
    }
    k += n;
  }
  return true;
}

bool SameTextAnsi(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto& t = Tables();
  const auto& f = t.fold;
  if (!t.multi) {
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i] && f[static_cast<unsigned char>(a[i])] != f[static_cast<unsigned char>(b[i])])
        return false;
    return true;
  }
  return MatchTextAt(a, 0, b, false);
}

int CompareTextAnsi(std::string_view a, std::string_view b) {
  const auto& t = Tables();
  const auto& f = t.fold;
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n;) {
    // A double-byte character compares as its bytes are.
    const size_t len = t.multi ? CharLen(a, i) : 1;
    int x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (len == 1) x = f[x], y = f[y];
    if (x != y) return x < y ? -1 : 1;
    if (len == 2 && i + 1 < n && a[i + 1] != b[i + 1])
      return static_cast<unsigned char>(a[i + 1]) < static_cast<unsigned char>(b[i + 1]) ? -1 : 1;
    i += len;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

namespace {

size_t CharLenIn(const CodePageTables& t, std::string_view s, size_t i) {
  return (t.lead[static_cast<unsigned char>(s[i])] && i + 1 < s.size() &&
          static_cast<unsigned char>(s[i + 1]) >= 0x40)
             ? 2
             : 1;
}

QString ToQString(const CodePageTables& t, std::string_view s) {
  QString r;
  r.resize(static_cast<qsizetype>(s.size()));
  QChar* d = r.data();
  qsizetype k = 0;
  if (!t.multi) {
    for (size_t i = 0; i < s.size(); ++i) d[k++] = QChar(t.toUnicode[static_cast<unsigned char>(s[i])]);
    return r;
  }
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (CharLenIn(t, s, i) == 2) {
      d[k++] = QChar(t.pairs[static_cast<size_t>(c << 8 | static_cast<unsigned char>(s[i + 1]))]);
      i += 2;
    } else {
      d[k++] = QChar(t.toUnicode[c]);
      ++i;
    }
  }
  r.truncate(k);
  return r;
}

AnsiString FromQString(const CodePageTables& t, const QString& s) {
  const auto& rev = t.reverse;
  AnsiString r;
  r.reserve(static_cast<size_t>(s.size()));
  for (QChar c : s) {
    const uint16_t b = rev[c.unicode()];
    if (b == kNone) {
      r.push_back('?');
    } else if (b > 0xFF) {
      r.push_back(static_cast<char>(b >> 8));
      r.push_back(static_cast<char>(b & 0xFF));
    } else {
      r.push_back(static_cast<char>(b));
    }
  }
  return r;
}

// Code pages other than the active one (a rich text's font in another
// script), made once each and kept.
const CodePageTables* OtherTables(int codePage) {
  static std::mutex lock;
  static std::map<int, std::unique_ptr<CodePageTables>> made;
  std::lock_guard<std::mutex> hold(lock);
  auto it = made.find(codePage);
  if (it != made.end()) return it->second.get();
  auto t = std::make_unique<CodePageTables>();
  if (codePage == 1252)
    *t = Make1252();
  else if (codePage <= 0 || codePage == 65001 || !MakeFromIconv(codePage, *t))
    t.reset();
  return (made[codePage] = std::move(t)).get();
}

}  // namespace

QString AnsiToQString(std::string_view s) { return ToQString(Tables(), s); }

AnsiString QStringToAnsi(const QString& s) { return FromQString(Tables(), s); }

QString CodePageToQString(std::string_view s, int codePage) {
  if (codePage == Tables().codePage) return AnsiToQString(s);
  const CodePageTables* t = OtherTables(codePage);
  return t ? ToQString(*t, s) : AnsiToQString(s);
}

bool FitsCodePage(const QString& s) {
  const auto& rev = Tables().reverse;
  for (QChar c : s)
    if (rev[c.unicode()] == kNone) return false;
  return true;
}

std::string AnsiToUtf8(std::string_view s) { return AnsiToQString(s).toStdString(); }

AnsiString Utf8ToAnsi(std::string_view s) {
  return QStringToAnsi(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
}

size_t AnsiCaseHash::operator()(std::string_view s) const noexcept {
  const auto& t = Tables();
  const auto& f = t.fold;
  size_t h = 1469598103934665603ull;
  for (size_t i = 0; i < s.size();) {
    const size_t n = t.multi ? CharLen(s, i) : 1;
    h ^= n == 1 ? f[static_cast<unsigned char>(s[i])] : static_cast<unsigned char>(s[i]);
    h *= 1099511628211ull;
    if (n == 2) {
      h ^= static_cast<unsigned char>(s[i + 1]);
      h *= 1099511628211ull;
    }
    i += n;
  }
  return h;
}

}  // namespace vl
