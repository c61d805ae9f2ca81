#include "runtime/CodePage.h"

#include <uchardet/uchardet.h>

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <map>

#include "runtime/Ansi.h"

namespace vl {
namespace {

CodePageChoice& Current() {
  static CodePageChoice c;
  return c;
}

// Windows-1252 read as letters (ASCII letters and the accented and ligature
// letters of the upper half), for the plausibility test.
bool IsLetter1252(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  if (c >= 0xC0) return c != 0xD7 && c != 0xF7;
  switch (c) {
    case 0x83: case 0x8A: case 0x8C: case 0x8E: case 0x9A: case 0x9C: case 0x9E: case 0x9F:
    case 0xAA: case 0xB5: case 0xBA:
      return true;
    default:
      return false;
  }
}

bool Undefined1252(unsigned char c) { return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D; }

// Upper-half symbols that Western words do hold inside them: apostrophes,
// dashes, the middle dot (Catalan "l\xB7l"), the acute accent used as one,
// and the stored texts' own line joiner.
bool WordInnerSymbol1252(unsigned char c) {
  return c == 0x91 || c == 0x92 || c == 0x96 || c == 0x97 || c == 0xB4 || c == 0xB7 || c == 0xAD || c == 0xB6;
}

int ParseNumber(std::string_view s, size_t pos) {
  int v = 0, digits = 0;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && digits < 6) {
    v = v * 10 + (s[pos] - '0');
    ++pos;
    ++digits;
  }
  return digits ? v : -1;
}

// A publication gives a hint per object: whether the system converts a code
// page is asked once per code page, when the votes are counted.
struct Votes {
  std::map<int, int> count;
  std::map<int, std::string> first;  // the first hint of each code page, for the reason
  void Add(int codePage, std::string_view word, int number) {
    if (codePage <= 0) return;
    if (count[codePage]++ == 0) first[codePage] = std::string(word) + std::to_string(number);
  }
  // The known code page with the most votes, 0 when none.
  int Best() const {
    int best = 0, most = 0;
    for (const auto& [codePage, n] : count)
      if (n > most && IsKnownCodePage(codePage)) best = codePage, most = n;
    return best;
  }
};

// Keys at the start of a line of the publication text (any letter case, as
// the reader takes them).
void LineHints(std::string_view text, Votes& v) {
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    std::string_view key;
    for (std::string_view k : {std::string_view("FONTCHARSET="), std::string_view("CUSTOMCHARSET=")})
      if (line.size() > k.size() && strncasecmp(line.data(), k.data(), k.size()) == 0) key = k;
    if (key.empty()) continue;
    const int charset = ParseNumber(line, key.size());
    // ANSI and default say "the system's", which is what is being sought.
    if (charset <= 1) continue;
    v.Add(CodePageOfCharset(charset), key, charset);
  }
}

// Control words of rich texts: \ansicpgN names the code page, \fcharsetN a
// font's character set.
void RtfHints(std::string_view text, Votes& v) {
  for (size_t pos = 0; (pos = text.find("\\ansicpg", pos)) != std::string_view::npos; pos += 8) {
    const int cp = ParseNumber(text, pos + 8);
    v.Add(cp, "\\ansicpg", cp);
  }
  for (size_t pos = 0; (pos = text.find("\\fcharset", pos)) != std::string_view::npos; pos += 9) {
    const int charset = ParseNumber(text, pos + 9);
    if (charset > 1) v.Add(CodePageOfCharset(charset), "\\fcharset", charset);
  }
}

int CodePageOfDetectorName(std::string_view name) {
  static const std::pair<const char*, int> kNames[] = {
      {"WINDOWS-1250", 1250}, {"ISO-8859-2", 1250},  {"ISO-8859-16", 1250}, {"MAC-CENTRALEUROPE", 1250},
      {"IBM852", 1250},       {"WINDOWS-1251", 1251}, {"ISO-8859-5", 1251}, {"KOI8-R", 1251},
      {"KOI8-U", 1251},       {"IBM866", 1251},      {"IBM855", 1251},      {"MAC-CYRILLIC", 1251},
      {"WINDOWS-1253", 1253}, {"ISO-8859-7", 1253},  {"WINDOWS-1254", 1254}, {"ISO-8859-9", 1254},
      {"WINDOWS-1255", 1255}, {"ISO-8859-8", 1255},  {"WINDOWS-1256", 1256}, {"ISO-8859-6", 1256},
      {"WINDOWS-1257", 1257}, {"ISO-8859-13", 1257}, {"ISO-8859-4", 1257},  {"WINDOWS-1258", 1258},
      {"TIS-620", 874},       {"ISO-8859-11", 874},  {"WINDOWS-874", 874},  {"SHIFT_JIS", 932},
      {"EUC-JP", 932},        {"GB18030", 936},      {"GB2312", 936},       {"EUC-CN", 936},
      {"GBK", 936},           {"HZ-GB-2312", 936},   {"BIG5", 950},         {"EUC-TW", 950},
      {"UHC", 949},           {"EUC-KR", 949},       {"CP949", 949},        {"JOHAB", 949}};
  for (const auto& [n, cp] : kNames)
    if (name.size() == std::strlen(n) && std::equal(name.begin(), name.end(), n, [](char a, char b) {
          return (a >= 'a' && a <= 'z' ? a - 32 : a) == b;
        }))
      return cp;
  return 0;
}

}  // namespace

const char* CodePageSourceName(CodePageSource source) {
  switch (source) {
    case CodePageSource::Option: return "option";
    case CodePageSource::Publication: return "publication";
    case CodePageSource::Detected: return "detected";
    default: return "default";
  }
}

std::string CodePageMimeName(int codePage) {
  switch (codePage) {
    case 932: return "shift_jis";
    case 936: return "gbk";
    case 949: return "ks_c_5601-1987";
    case 950: return "big5";
    default: return "windows-" + std::to_string(codePage);
  }
}

int CodePageOfCharset(int charset) {
  switch (charset) {
    case 0:
    case 1:
      return ActiveCodePage();
    case 128: return 932;   // Shift-JIS
    case 129: return 949;   // Hangul
    case 134: return 936;   // GB2312
    case 136: return 950;   // Big5
    case 161: return 1253;  // Greek
    case 162: return 1254;  // Turkish
    case 163: return 1258;  // Vietnamese
    case 177: return 1255;  // Hebrew
    case 178: return 1256;  // Arabic
    case 186: return 1257;  // Baltic
    case 204: return 1251;  // Cyrillic
    case 222: return 874;   // Thai
    case 238: return 1250;  // Central European
    default: return 0;
  }
}

bool ReadsAsWestern(std::string_view text) {
  auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  size_t highLetters = 0, inRuns = 0, longRuns = 0, run = 0;
  auto endRun = [&] {
    if (run >= 3) inRuns += run;
    if (run >= 4) ++longRuns;
    run = 0;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = at(i);
    if (c < 0x80) {
      endRun();
      continue;
    }
    if (Undefined1252(c)) return false;
    if (IsLetter1252(c)) {
      ++highLetters;
      ++run;
      continue;
    }
    endRun();
    // A symbol between two letters: "Za\xBF\xF3\xB3\xE6" is Polish read in
    // the wrong code page, never a Western word.
    if (!WordInnerSymbol1252(c) && i > 0 && i + 1 < text.size() && IsLetter1252(at(i - 1)) &&
        IsLetter1252(at(i + 1)))
      return false;
  }
  endRun();
  // Western words hold an accented letter here and there; Cyrillic, Greek,
  // Hebrew and Arabic words read as 1252 are runs of them.
  if (longRuns >= 2 && inRuns * 2 >= highLetters) return false;
  if (longRuns >= 1 && inRuns * 4 >= highLetters * 3) return false;
  return true;
}

int DetectCodePage(std::string_view text) {
  uchardet_t ud = uchardet_new();
  if (!ud) return 0;
  int cp = 0;
  if (uchardet_handle_data(ud, text.data(), text.size()) == 0) {
    uchardet_data_end(ud);
    if (const char* name = uchardet_get_charset(ud)) cp = CodePageOfDetectorName(name);
  }
  uchardet_delete(ud);
  return cp;
}

CodePageChoice ChooseCodePage(std::string_view text, int option, const std::vector<std::string_view>& richTexts) {
  CodePageChoice c;
  if (option > 0 && IsKnownCodePage(option)) {
    c.codePage = option;
    c.source = CodePageSource::Option;
    c.reason = "--codepage " + std::to_string(option);
    return c;
  }
  Votes v;
  LineHints(text, v);
  RtfHints(text, v);
  for (std::string_view r : richTexts) RtfHints(r, v);
  if (const int best = v.Best()) {
    const int n = v.count.at(best);
    c.codePage = best;
    c.source = CodePageSource::Publication;
    c.reason = v.first.at(best) + (n > 1 ? " (" + std::to_string(n) + " times)" : "");
    return c;
  }
  if (ReadsAsWestern(text)) return c;
  const int detected = DetectCodePage(text);
  if (detected > 0 && detected != 1252 && IsKnownCodePage(detected)) {
    c.codePage = detected;
    c.source = CodePageSource::Detected;
    c.reason = "detected from the texts";
  }
  return c;
}

const CodePageChoice& PublicationCodePage() { return Current(); }

namespace {
int gOption = 0;
}
void SetCodePageOption(int codePage) { gOption = codePage; }
int CodePageOption() { return gOption; }

bool ApplyCodePage(const CodePageChoice& choice) {
  if (!SetActiveCodePage(choice.codePage)) return false;
  Current() = choice;
  return true;
}

}  // namespace vl

#include <QString>

#include "runtime/Package.h"
#include "runtime/Publication.h"

namespace vl {

CodePageChoice ChooseCodePageOfPackage(TPackage& package, int option) {
  if (option > 0 && IsKnownCodePage(option)) return ChooseCodePage({}, option);
  std::string text;
  if (LibRec* entry = package.FindEntry("RUNTIME.PUB")) {
    if (std::unique_ptr<ByteSource> src = package.OpenEntryReader(*entry))
      if (!ReadAll(*src, text, kMaxPublicationText)) text.clear();
  }
  CodePageChoice c = ChooseCodePage(text, option);
  if (c.source != CodePageSource::Default) return c;
  // Articles and rich texts kept as files say their code page in their
  // first line (\ansicpg) and font table (\fcharset).
  constexpr size_t kHead = 4096;
  constexpr int kMaxFiles = 16;
  std::vector<std::string> heads;
  for (const LibRec& e : package.Entries()) {
    if (static_cast<int>(heads.size()) >= kMaxFiles) break;
    const std::string_view n = e.Name;
    if (n.size() < 4 || !SameTextAnsi(n.substr(n.size() - 4), ".rtf")) continue;
    std::unique_ptr<ByteSource> src = package.OpenEntryReader(e);
    if (!src) continue;
    std::string head(kHead, '\0');
    const int64_t got = src->Read(head.data(), static_cast<int64_t>(kHead));
    if (got <= 0) continue;
    head.resize(static_cast<size_t>(got));
    heads.push_back(std::move(head));
  }
  if (heads.empty()) return c;
  std::vector<std::string_view> views(heads.begin(), heads.end());
  return ChooseCodePage(text, option, views);
}

int ReadPackageOfFile(TPackage& package, const std::string& utf8Path) {
  // The host path may hold characters the default code page lacks (a
  // folder named in Cyrillic): it is opened under a code page that has them.
  const int before = ActiveCodePage();
  const QString wide = QString::fromUtf8(utf8Path.data(), static_cast<qsizetype>(utf8Path.size()));
  if (!FitsCodePage(wide)) {
    for (int cp : {1250, 1251, 1253, 1254, 1255, 1256, 1257, 874, 932, 936, 949, 950})
      if (SetActiveCodePage(cp) && FitsCodePage(wide)) break;
  }
  const int rc = package.ReadPackage(QStringToAnsi(wide));
  SetActiveCodePage(before);
  return rc;
}

CodePageChoice ChooseCodePageOfRun(TPackage& package, int option) {
  if (option > 0 && IsKnownCodePage(option)) return ChooseCodePage({}, option);
  return package.IsOpen() ? ChooseCodePageOfPackage(package, option) : CodePageChoice();
}

CodePageChoice ChooseCodePageOfFile(const std::string& utf8Path, int option) {
  if (option > 0 && IsKnownCodePage(option)) return ChooseCodePage({}, option);
  TPackage package;
  ReadPackageOfFile(package, utf8Path);
  return ChooseCodePageOfRun(package, option);
}

}  // namespace vl
