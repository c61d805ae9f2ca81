// How an object looks: SetObjectFill, SetObjectLine and SetObjectFont.
// Each word that cannot be read leaves its property as it was.
#include <array>

#include "actions/CommandApi.h"
#include "actions/Vars.h"
#include "objects/ObjCommands.h"
#include "runtime/Global.h"

namespace vl {
namespace {

// The widest line SetObjectLine accepts; a larger width leaves the line width as it was.
constexpr int kMaxCommandLineWidth = 100;

// Gives null when no object is found, and clears [LastError] only when one is.
TVellionObj* FoundAndCleared(CommandContext& c) {
  TFoundObject f = CommandObject(c);
  if (f) SetLastError("");
  return f.object;
}

// A colour argument: empty or unreadable leaves `colour` as it is.
bool ReadColour(std::string_view text, TColor& colour) {
  // Parsing goes into a local first, so a failed parse never touches `colour`; the result tells
  // the caller whether the colour was actually changed.
  if (text.empty()) return false;
  TColor c = 0;
  if (!ParseColor(text, c)) return false;
  colour = c;
  return true;
}

// The colour, pattern and transparency arguments each apply on their own, so one bad word does not
// stop the others.
void DoSetObjectFill(CommandContext& c) {
  TVellionObj* obj = FoundAndCleared(c);
  if (!obj) return;
  const bool colour = ReadColour(c.Arg(2), obj->FillColor);
  const AnsiString& patternText = c.Arg(3);
  int pattern = -1;
  if (SameTextInvariant(patternText, "Solid"))
    pattern = 0;
  else if (SameTextInvariant(patternText, "Hollow"))
    pattern = 1;
  else
    pattern = WholeNumberOr(patternText, -1);
  // "Solid" gives 0 and "Hollow" gives 1; any other text is read as a number, with -1 when it is
  // not one. For example, "7" sets pattern 7, while "49" or "abc" leave the pattern unchanged.
  if (pattern >= 0 && pattern <= 48) obj->SetFillPattern(pattern);
  const AnsiString& transparent = c.Arg(4);
  if (IsTrueWord(transparent))
    obj->SetTransparent(true);
  else if (IsFalseWord(transparent))
    obj->SetTransparent(false);
  // FillChanged runs only when a colour was read, but the redraw always happens.
  if (colour) obj->FillChanged();
  RedrawObject(obj);
}

void DoSetObjectLine(CommandContext& c) {
  TVellionObj* obj = FoundAndCleared(c);
  if (!obj) return;
  // The result is ignored here because LineChanged runs below in every case.
  ReadColour(c.Arg(2), obj->LineColor);
  // A width that is not a number counts as 0, and 0 is a width.
  const int width = WholeNumberOr(c.Arg(3), 0);
  // Non-numeric text becomes 0, which is applied; "150" is outside the range and is ignored.
  if (width >= 0 && width <= kMaxCommandLineWidth) obj->SetLineWidth(width);
  const int style = WholeNumberOr(c.Arg(4), -1);
  if (style >= vlpsSolid && style <= vlpsSunken) {
    // This comes after the width step, so a dash style overrides any width given in argument 3.
    obj->LineStyle = static_cast<TVellionPenStyle>(style);
    // Dashes are drawn one pixel wide.
    if (style >= vlpsDash && style <= vlpsDashDotDot) obj->SetLineWidth(1);
  }
  obj->LineChanged();
  RedrawObject(obj);
}

// Names are matched case-insensitively. Any other text is read as a number, defaulting to 1, and
// masked to its low byte, so "300" gives 44 and "abc" gives 1.
int CharsetFromText(std::string_view text) {
  struct Named {
    const char* name;
    int value;
  };
  static const std::array<Named, 18> kSets = {{{"ANSI_CHARSET", 0},
                                               {"DEFAULT_CHARSET", 1},
                                               {"SYMBOL_CHARSET", 2},
                                               {"MAC_CHARSET", 77},
                                               {"SHIFTJIS_CHARSET", 128},
                                               {"HANGEUL_CHARSET", 129},
                                               {"JOHAB_CHARSET", 130},
                                               {"GB2312_CHARSET", 134},
                                               {"CHINESEBIG5_CHARSET", 136},
                                               {"GREEK_CHARSET", 161},
                                               {"TURKISH_CHARSET", 162},
                                               {"HEBREW_CHARSET", 177},
                                               {"ARABIC_CHARSET", 178},
                                               {"BALTIC_CHARSET", 186},
                                               {"RUSSIAN_CHARSET", 204},
                                               {"THAI_CHARSET", 222},
                                               {"EASTEUROPE_CHARSET", 238},
                                               {"OEM_CHARSET", 255}}};
  for (const Named& n : kSets)
    if (SameTextInvariant(text, n.name)) return n.value;
  return WholeNumberOr(text, 1) & 0xFF;
}

void DoSetObjectFont(CommandContext& c) {
  TVellionObj* obj = FoundAndCleared(c);
  if (!obj) return;
  const AnsiString &name = c.Arg(3), &styleText = c.Arg(5), &charset = c.Arg(6);
  const bool colour = ReadColour(c.Arg(2), obj->FontColor);
  const int size = WholeNumberOr(c.Arg(4), -1);
  // When only a colour is given, no other font property is touched: CommandFontChanged(0) and the
  // redraw run only if that colour was read.
  if (name.empty() && styleText.empty() && charset.empty() && size < 1) {
    if (colour) {
      obj->CommandFontChanged(0);
      RedrawObject(obj);
    }
    return;
  }
  // A chain of linked articles has one font: its first article's.
  TVellionObj* target = obj;
  target = obj->CommandFontTarget();
  if (!name.empty()) target->FontName = name;
  if (size >= 1) target->FontSize = size;
  // The style is rewritten from argument 5 on every pass through here, even when that argument is
  // empty.
  const int style = FontStyleFromWords(styleText);
  // Decides whether CommandFontChanged receives 2 (the style changed) or 1.
  const bool styleDiffered = style != target->FontStyle;
  target->FontStyle = style;
  if (!charset.empty()) target->FontCharset = CharsetFromText(charset);

  // Articles reload their text in the new font and redraw themselves.
  if (target->CommandFontChanged(styleDiffered ? 2 : 1)) return;
  // Reached only when CommandFontChanged returns false.
  RedrawObject(target);
}

// Binds the three commands in this file to their handlers.
const CommandBinder kBind{{cmd::SetObjectFill, DoSetObjectFill},
                          {cmd::SetObjectLine, DoSetObjectLine},
                          {cmd::SetObjectFont, DoSetObjectFont}};

}  // namespace
}  // namespace vl
