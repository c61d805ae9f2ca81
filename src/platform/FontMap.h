#pragma once
// Fonts named by publications are Windows fonts. Where Linux lacks one, the
// name is mapped to a font with the same metrics (so texts wrap and fit as
// the author saw them) or, for the old dialog fonts that have no metric twin,
// to the closest common face:
//
//   Windows name                          Linux face
//   Arial, Helvetica, Arial Narrow*       Liberation Sans
//   Times New Roman, Times, MS Serif,     Liberation Serif
//     Georgia*, Book Antiqua*
//   Courier New, Courier, Lucida Console*, Liberation Mono
//     Fixedsys*, Terminal*, Consolas*
//   MS Sans Serif, Microsoft Sans Serif,  Liberation Sans
//     MS Shell Dlg, MS Shell Dlg 2, System,
//     Tahoma*, Segoe UI*, Trebuchet MS*
//   Verdana*                              DejaVu Sans (wide like Verdana),
//                                         else Liberation Sans
//   Symbol, Wingdings, Webdings           DejaVu Sans (no twin; it has the
//                                         Greek, mathematical and dingbat
//                                         characters of Unicode)
//   MS Gothic, MS Mincho, MS PGothic,     WenQuanYi Micro Hei (one face for
//     MS UI Gothic, SimSun, NSimSun,        Japanese, both Chinese scripts
//     SimHei, MingLiU, PMingLiU, Gulim,     and Korean)
//     Batang, Dotum, Arial Unicode MS...
//   David, Miriam, Simplified Arabic...   DejaVu Sans (Hebrew and Arabic)
//   Angsana New, Cordia New...            Loma (Thai)
//
// (* close in look, not metric-compatible). A face that is installed (or was
// registered from the package) is always used as it is; only missing ones
// are mapped. Names compare without regard to case. A mapped face that is
// itself missing falls back to Liberation Sans.
#include <QFont>
#include <QString>
#include <vector>

#include "runtime/Ansi.h"
#include "runtime/CodePage.h"

namespace vl {

// One row of the table above: a Windows name (lower case) and its face.
struct TFontSubstitute {
  const char* windowsName;
  const char* face;
};
// The whole table, in its order; the headless font configuration gives the
// font system the same substitutions (platform/HeadlessFonts.h).
const std::vector<TFontSubstitute>& WindowsFontSubstitutes();

// The face to ask the font system for, for a font the publication names.
QString MapFontFamily(const QString& windowsName);
// Forgets the answers MapFontFamily keeps (after fonts were added or removed).
void ForgetFontMappings();

// Reading the font system's configuration (dozens of XML files) is the
// dearest single step of a start. StartFontWarmUp has a worker thread read it
// while the application and the package are still being set up (call it
// before the QApplication is made); ContinueFontWarmUp, called once the
// QApplication exists, has it then build Qt's list of font families too.
// FinishFontWarmUp waits for that worker and is called before our own first
// use of the font system. All may be called any number of times; without a
// warm-up FinishFontWarmUp does nothing.
void StartFontWarmUp();
void ContinueFontWarmUp();
void FinishFontWarmUp();

// ContinueFontWarmUp for as long as it lives: made right after the
// QApplication, it waits for the worker when it goes, so the worker never
// uses the font database after the application (and the database with it)
// has gone, however early the program returns.
class FontWarmUpScope {
 public:
  FontWarmUpScope() { ContinueFontWarmUp(); }
  ~FontWarmUpScope() { FinishFontWarmUp(); }
  FontWarmUpScope(const FontWarmUpScope&) = delete;
  FontWarmUpScope& operator=(const FontWarmUpScope&) = delete;
};

// The font for a name, a size in points and the style bits of action
// arguments and header keys (1 bold, 2 italic, 4 underline, 8 strike-out).
// A negative size is a cell height in pixels (as Windows reads it); a zero
// size gives 8 points; sizes are kept within 1 to 500.
QFont MakeFont(const AnsiString& name, int size, int styleBits);

// The font of the player's dialogs and splash text, from the process-wide
// dialog font values.
QFont DialogFont();


}  // namespace vl
