// The general object commands: EnableObject, DisableObject, GetObjectInfo,
// MoveObject, SizeObject, ObjectToFront, ObjectToBack, FocusObject,
// RefreshObject, GetObjectHandle, SetObjectCaption, SetObjectFileName,
// ArticleJumpTo, and the timer and track bar commands.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVariant>
#include <array>
#include <limits>

#include "actions/CmdArgs.h"
#include "actions/CommandApi.h"
#include "actions/Vars.h"
#include "objects/ObjArticle.h"
#include "objects/ObjCommands.h"
#include "objects/ObjEdit.h"
#include "objects/ObjLists.h"
#include "objects/ObjTimer.h"
#include "objects/ObjTrackBar.h"
#include "runtime/Global.h"
#include "runtime/Messages.h"

namespace vl {
namespace {

// The commands of the per-class group clear [LastError] once the object is
// found.
TVellionObj* FoundAndCleared(CommandContext& c) {
  TFoundObject f = CommandObject(c);
  if (f) SetLastError("");
  return f.object;
}

int ClampedInt(int64_t v) {
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(v);
}

// ---------------------------------------------------------------------------

void SetEnabled(CommandContext& c, bool on) {
  TFoundObject f = CommandObject(c);
  if (!f) return;
  f.object->SetEnabledState(on);
  f.object->update();
}

void DoEnableObject(CommandContext& c) { SetEnabled(c, true); }
void DoDisableObject(CommandContext& c) { SetEnabled(c, false); }

// ---------------------------------------------------------------------------
// GetObjectInfo

enum InfoWord {
  kInfoVisible = 1,
  kInfoEnabled,
  kInfoLeft,
  kInfoTop,
  kInfoWidth,
  kInfoHeight,
  kInfoFileName,
  kInfoSelectedText,
  kInfoCursorPosition,
  kInfoImageWidth,
  kInfoImageHeight,
  kInfoMediaLength,
  kInfoCaption,
  kInfoAbsLeft,
  kInfoAbsTop
};

int InfoWordIndex(std::string_view word) {
  static const std::array<const char*, 15> kWords = {
      "Visible",    "Enabled",     "Left",        "Top",         "Width",
      "Height",     "FileName",    "SelectedText", "CursorPosition", "ImageWidth",
      "ImageHeight", "MediaLength", "Caption",     "AbsLeft",     "AbsTop"};
  for (size_t i = 0; i < kWords.size(); ++i)
    if (SameTextInvariant(word, kWords[i])) return static_cast<int>(i) + 1;
  return 0;
}

AnsiString TrueFalse(bool on) { return on ? "True" : "False"; }

AnsiString JoinItems(const std::vector<AnsiString>& items) {
  AnsiString out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += '|';
    out += items[i];
  }
  return out;
}

// The selected text of an edit field, line breaks as CR LF.
AnsiString EditSelectedText(const TVellionEditField& e) {
  if (e.Memo()) {
    QString s = e.Memo()->textCursor().selectedText();
    s.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    return QStringToAnsi(s);
  }
  return e.LineEdit() ? QStringToAnsi(e.LineEdit()->selectedText()) : AnsiString();
}

// The 1-based place after the selection (or the caret), each line break
// counted as the two characters it is in the field's value.
int EditCursorPosition(const TVellionEditField& e) {
  if (e.Memo()) {
    const QTextCursor cur = e.Memo()->textCursor();
    QTextCursor end(e.Memo()->document());
    end.setPosition(cur.selectionEnd());
    return cur.selectionEnd() + end.blockNumber() + 1;
  }
  if (const QLineEdit* l = e.LineEdit()) {
    const int at = l->hasSelectedText() ? l->selectionStart() + static_cast<int>(l->selectedText().size())
                                        : l->cursorPosition();
    return at + 1;
  }
  return 1;
}

// The words a class answers itself (its CommandInfo) and those of the
// capabilities it has.
AnsiString ClassInfo(const TVellionObj* obj, int word) {
  if (AnsiString out; obj->CommandInfo(word, out)) return out;
  const TVellionEditField* edit = obj->EditField();
  switch (word) {
    case kInfoSelectedText: return edit ? EditSelectedText(*edit) : AnsiString();
    case kInfoCursorPosition: return edit ? std::to_string(EditCursorPosition(*edit)) : AnsiString();
    case kInfoMediaLength: return "0";
    case kInfoCaption:
      if (edit) return edit->Text();
      if (const TVellionItemsObj* l = obj->ItemList()) return JoinItems(l->Items());
      return {};
    default: return {};
  }
}

AnsiString ObjectInfo(const TVellionObj* obj, int word) {
  const QRect box = ObjectBox(obj);
  auto absolute = [&]() {
    QWidget* surface = ObjectSurface(obj);
    QWidget* parent = obj->parentWidget();
    if (!surface || !parent || parent == surface) return box.topLeft();
    return parent->mapTo(surface, box.topLeft());
  };
  switch (word) {
    case kInfoVisible: return TrueFalse(obj->VisibleState);
    case kInfoEnabled: return TrueFalse(obj->EnabledState);
    case kInfoLeft: return std::to_string(box.left());
    case kInfoTop: return std::to_string(box.top());
    case kInfoWidth: return std::to_string(box.width());
    case kInfoHeight: return std::to_string(box.height());
    case kInfoAbsLeft: return std::to_string(absolute().x());
    case kInfoAbsTop: return std::to_string(absolute().y());
    default: return ClassInfo(obj, word);
  }
}

void DoGetObjectInfo(CommandContext& c) {
  // The word first: a wrong word is reported whether the object exists or
  // not.
  const int word = InfoWordIndex(c.Arg(2));
  if (word == 0) {
    SetLastError(c.Arg(2) + "||" + Msg(252));
    SetVariable(c.Arg(3), "");
    return;
  }
  TFoundObject f = CommandObject(c);
  SetVariable(c.Arg(3), f ? ObjectInfo(f.object, word) : AnsiString());
}

// ---------------------------------------------------------------------------
// Place, size and order

void DoMoveObject(CommandContext& c) {
  TFoundObject f = CommandObject(c);
  if (!f) return;
  // The same offset the record's X and Y were given.
  const QPoint at = TheObjects().AreaOffset();
  MoveAndRedraw(f.object, TMoveMode::Move, ClampedInt(WholeArg(c.Arg(2)) + at.x()),
                ClampedInt(WholeArg(c.Arg(3)) + at.y()), 0, 0);
}

void DoSizeObject(CommandContext& c) {
  TFoundObject f = CommandObject(c);
  if (!f) return;
  MoveAndRedraw(f.object, TMoveMode::Size, 0, 0, ClampedInt(WholeArg(c.Arg(2))), ClampedInt(WholeArg(c.Arg(3))));
}

void DoObjectToFront(CommandContext& c) {
  TVellionObj* obj = FoundAndCleared(c);
  if (!obj) return;
  // Qt keeps the children list in stacking order: lookups inside holders
  // follow the raise; the page's own list is told.
  obj->raise();
  TheObjects().BringToFront(obj);
  RedrawObject(obj);
}

void DoObjectToBack(CommandContext& c) {
  TVellionObj* obj = FoundAndCleared(c);
  if (!obj) return;
  // The page backgrounds are painted by the page view beneath the layers,
  // so the object cannot go behind them.
  obj->lower();
  TheObjects().SendToBack(obj);
  if (obj->parentWidget()) obj->parentWidget()->update(obj->geometry());
}

// ---------------------------------------------------------------------------
// Focus, refresh, handle

void DoFocusObject(CommandContext& c) {
  TVellionObj* obj = FoundAndCleared(c);
  if (!obj) return;
  QWidget* window = obj->window();
  window->activateWindow();
  window->setFocus(Qt::OtherFocusReason);
  if (!obj->VisibleState || !obj->isVisible()) return;
  obj->CommandFocus();
}

void DoRefreshObject(CommandContext& c) {
  TVellionObj* obj = FoundAndCleared(c);
  if (!obj || obj->CommandRefresh()) return;
  obj->window()->update();
}

// Objects are light widgets without native windows of their own (a native
// window would break their transparency), so a handle is a number the
// player gives each widget once: unique for the run, never 0.
AnsiString HandleOf(QWidget* w) {
  if (!w) return "0";
  static uint64_t next = 0x10000;
  QVariant v = w->property("vlHandle");
  if (!v.isValid()) {
    v = QVariant::fromValue<qulonglong>(next);
    next += 4;
    w->setProperty("vlHandle", v);
  }
  return std::to_string(v.toULongLong());
}

void DoGetObjectHandle(CommandContext& c) {
  TVellionObj* obj = FoundAndCleared(c);
  if (!obj) return;
  SetVariable(c.Arg(2), HandleOf(obj->CommandHandleWidget()));
}

// ---------------------------------------------------------------------------
// Caption and file name

void DoSetObjectCaption(CommandContext& c) {
  TVellionObj* obj = FoundAndCleared(c);
  if (!obj) return;
  if (!obj->CommandSetCaption(c.Arg(2))) {
    SetLastError(Msg(341));
    return;
  }
  RedrawObject(obj);
}

void DoSetObjectFileName(CommandContext& c) {
  TVellionObj* obj = FoundAndCleared(c);
  if (!obj) return;
  if (!obj->CommandSetFileName(c.Arg(2))) {
    SetLastError(Msg(342));
    return;
  }
  RedrawObject(obj);
}

// ---------------------------------------------------------------------------
// Timers and track bars

void DoTimerStart(CommandContext& c) {
  if (TVellionObj* obj = FoundAndCleared(c); obj && obj->Timer()) obj->Timer()->Start(WholeArg(c.Arg(2)));
}

void DoTimerStop(CommandContext& c) {
  if (TVellionObj* obj = FoundAndCleared(c); obj && obj->Timer()) obj->Timer()->Stop();
}

// ArticleJumpTo: an article on another page is shown first (with the page's
// actions), since only a shown article has a view to scroll; a linked
// article searches its chain and goes to the member's page itself.
void DoArticleJumpTo(CommandContext& c) {
  TFoundObject f = CommandObject(c);
  if (!f) return;
  SetLastError("");
  const QString bookmark = AnsiToQString(c.Arg(2));
  TBaseArticle* article = f.object->Article();
  if (!article) return;
  if (article->ObjType() == kObjectTypeLinkedArticle) {
    article->JumpTo(bookmark);
    return;
  }
  const TPageObjects& objects = TheObjects();
  const int current = objects.currentPage ? objects.currentPage() : -1;
  if (f.page >= 1 && f.page != current && objects.goToPage) objects.goToPage(f.page);
  article->JumpTo(bookmark);
}

// The track bar's limits are kept within what its arithmetic can hold.
constexpr int64_t kTrackLimit = 1000000000;

int TrackLimit(const AnsiString& text) {
  return static_cast<int>(std::clamp<int64_t>(WholeArg(text), -kTrackLimit, kTrackLimit));
}

void DoTrackBarSetMin(CommandContext& c) {
  if (TVellionObj* obj = FoundAndCleared(c); obj && obj->TrackBar()) obj->TrackBar()->SetMinimum(TrackLimit(c.Arg(2)));
}

void DoTrackBarSetMax(CommandContext& c) {
  if (TVellionObj* obj = FoundAndCleared(c); obj && obj->TrackBar()) obj->TrackBar()->SetMaximum(TrackLimit(c.Arg(2)));
}

const CommandBinder kBind{{cmd::EnableObject, DoEnableObject},
                          {cmd::DisableObject, DoDisableObject},
                          {cmd::GetObjectInfo, DoGetObjectInfo},
                          {cmd::MoveObject, DoMoveObject},
                          {cmd::SizeObject, DoSizeObject},
                          {cmd::ObjectToFront, DoObjectToFront},
                          {cmd::ObjectToBack, DoObjectToBack},
                          {cmd::FocusObject, DoFocusObject},
                          {cmd::RefreshObject, DoRefreshObject},
                          {cmd::GetObjectHandle, DoGetObjectHandle},
                          {cmd::SetObjectCaption, DoSetObjectCaption},
                          {cmd::SetObjectFileName, DoSetObjectFileName},
                          {cmd::TimerStart, DoTimerStart},
                          {cmd::ArticleJumpTo, DoArticleJumpTo},
                          {cmd::TimerStop, DoTimerStop},
                          {cmd::TrackBarSetMin, DoTrackBarSetMin},
                          {cmd::TrackBarSetMax, DoTrackBarSetMax}};

}  // namespace
}  // namespace vl
