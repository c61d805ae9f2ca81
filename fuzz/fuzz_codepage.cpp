// Texts of every code page from hostile bytes: the first byte picks the code
// page (a double-byte one most often), the rest is converted both ways,
// searched as the parsers search it (line joiners, brackets, bars, paths),
// case-folded, cut into characters, and given to the code page's chooser.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "actions/Vars.h"
#include "runtime/Ansi.h"
#include "runtime/CodePage.h"
#include "runtime/Global.h"

using namespace vl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const int kPages[] = {932, 936, 949, 950, 1252, 1251, 1255, 874};
  SetActiveCodePage(kPages[data[0] % 8]);
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  const AnsiString back = QStringToAnsi(AnsiToQString(text));
  (void)back;
  ExpandLineBreaks(text);
  ExpandActionLineBreaks(text);
  BarsToLineBreaks(text);
  ReplaceAll(text, "|", "\r\n");
  AnsiString field;
  for (size_t pos = 0; NextField(text, pos, '|', true, field);) {
  }
  ContainsText(text, text.substr(0, 3));
  const size_t chars = CharCount(text);
  CharOffset(text, chars / 2);
  RFindCharOf(text, "\\/:");
  FindText(text, text.substr(text.size() / 2, 2));
  AnsiString upper = AnsiUpper(text);
  SameTextAnsi(upper, AnsiLower(text));
  CompareTextAnsi(upper, text);
  ReplaceChar(upper, '\\', '/');
  NormalizeVarName(text.substr(0, 64));
  ExpandVariables(text, false, true);
  ChooseCodePage(text, 0);
  SetActiveCodePage(1252);
  return 0;
}
