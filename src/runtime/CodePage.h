#pragma once
// Which code page a publication's texts are written in. The authoring tool
// wrote every text in the ANSI code page of the system it ran on and said so
// nowhere in one place; the player chooses once per run, in this order:
//   1. the user's choice (`--codepage N`, or vlpack's option);
//   2. the publication's own hints: its objects' font character sets
//      (FONTCHARSET=), the dialog font's (CUSTOMCHARSET=), and the \ansicpg
//      and \fcharset words of its rich texts;
//   3. detection from its texts, trusted only when they cannot be Western
//      text (a Western publication is never taken for another code page);
//   4. Windows-1252.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

enum class CodePageSource : uint8_t { Default, Option, Publication, Detected };

struct CodePageChoice {
  int codePage = 1252;
  CodePageSource source = CodePageSource::Default;
  // What decided it, for people: "FONTCHARSET=204 (12 times)",
  // "detected as WINDOWS-1251", "--codepage 932".
  std::string reason;
};

// "default", "option", "publication", "detected".
const char* CodePageSourceName(CodePageSource source);

// The name mail and the web know the code page by ("windows-1251",
// "shift_jis", "gbk", "ks_c_5601-1987", "big5").
std::string CodePageMimeName(int codePage);

// The code page the texts of a font with this Windows character set are
// written in (0 = ANSI and 1 = default give the active code page; the symbol,
// Mac and OEM sets give 0, meaning no conversion is known).
int CodePageOfCharset(int charset);

// The choice for a publication text (RUNTIME.PUB's bytes). `option` is the
// user's code page (0: none). `richTexts` are further texts the hints are
// looked for in (the heads of the package's rich-text files). An option the
// system cannot convert is not taken (the caller reports it first).
CodePageChoice ChooseCodePage(std::string_view publicationText, int option,
                              const std::vector<std::string_view>& richTexts = {});

// Whether the text could be Western (Windows-1252) text: true when it has no
// byte above 0x7F, or when its bytes read as 1252 make plausible words (no
// undefined byte, no symbol inside a word, no long runs of accented letters).
bool ReadsAsWestern(std::string_view text);
// The code page a detector sees in the text, 0 when it sees none or only a
// Western one. Does not look at ReadsAsWestern.
int DetectCodePage(std::string_view text);

// The choice of this run (Default 1252 until a publication is loaded), and
// making it the active code page (runtime/Ansi.h). False when the code page
// cannot be converted (the old one stays).
const CodePageChoice& PublicationCodePage();
bool ApplyCodePage(const CodePageChoice& choice);
// The user's choice for this run (--codepage; 0: none), which a chained
// publication keeps too.
void SetCodePageOption(int codePage);
int CodePageOption();

}  // namespace vl

namespace vl {

class TPackage;

// The choice for the publication of an open package: its RUNTIME.PUB, and
// when that names no code page the heads of its rich-text entries. Default
// when the package holds no publication text. Nothing global changes.
CodePageChoice ChooseCodePageOfPackage(TPackage& package, int option);
// The same for the package at the end of a host file named in UTF-8 (the
// command line's form), before anything converts the names of this run.
CodePageChoice ChooseCodePageOfFile(const std::string& utf8Path, int option);
// Reads (ReadPackage) the package at the end of a host file named in UTF-8,
// before the run's code page is chosen: the name is given to the package in
// a code page that can write it. kPackageOpen or kPackageUnusable.
int ReadPackageOfFile(TPackage& package, const std::string& utf8Path);
// The choice for a run whose package was read with ReadPackageOfFile: the
// code page the option names, else the package's (the default when it could
// not be read).
CodePageChoice ChooseCodePageOfRun(TPackage& package, int option);

}  // namespace vl
