// The edit field: its inner edit, the mask, the bound variable and the
// change and focus actions.
#include "objects/ObjEdit.h"

#include "objects/ObjButtons.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <QValidator>
#include <QDropEvent>
#include <charconv>

#include "actions/Interpreter.h"
#include "actions/Vars.h"
#include "objects/PageObjects.h"
#include "runtime/Messages.h"

namespace vl {

namespace {

// Used as the length limit whenever MaxLength is 0 or less, as the ceiling EditLen is clamped to,
// and as the fixed limit of masked fields, whose mask governs the length instead.
constexpr int kDefaultMaxLength = 60000;

QString ApplyCase(const QString& s, TEditCase c) {
  return c == ecUpper ? s.toUpper() : c == ecLower ? s.toLower() : s;
}

// Only ASCII '0' to '9' pass. An empty string counts as all digits, so a change that only deletes
// always passes the digits rule.
bool AllDigits(const QString& s) {
  for (QChar c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// True only for key text without Control, Alt or Meta and without control characters (below 0x20,
// or 0x7F). Shortcuts, Enter, Tab and Backspace are therefore left to the normal key handling,
// while Shift still types.
bool PrintableText(const QKeyEvent* e) {
  if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const QString t = e->text();
  if (t.isEmpty()) return false;
  for (QChar c : t)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
  return true;
}

// The case and digits-only rules of an unmasked field, on every change.
class TEditRules : public QValidator {
 public:
  TEditRules(TSpecialEdit* edit, TEditCase c, bool digits) : QValidator(edit), edit_(edit), case_(c), digits_(digits) {}
  // The case rule rewrites the input in place, so typed, pasted and dropped text all take the
  // case. The digits rule looks only at what this change inserted compared with `accepted`, and is
  // skipped while PasteNumber inserts a number it has already checked, which may carry a minus
  // sign.
  State validate(QString& input, int&) const override {
    if (case_ != ecNormal) input = ApplyCase(input, case_);
    if (digits_ && !edit_->pasting && !AllDigits(Inserted(edit_->accepted, input))) return Invalid;
    return Acceptable;
  }
  // What a change put between the unchanged start and end of the text.
  static QString Inserted(const QString& before, const QString& after) {
    // Common prefix, then common suffix. The suffix is limited so the two never overlap. Example:
    // before "1234", after "12x34" gives p 2, s 2 and "x"; before "1234", after "124" gives p 2, s
    // 1 and "".
    qsizetype p = 0;
    while (p < before.size() && p < after.size() && before[p] == after[p]) ++p;
    qsizetype s = 0;
    while (s < before.size() - p && s < after.size() - p && before[before.size() - 1 - s] == after[after.size() - 1 - s])
      ++s;
    return after.mid(p, after.size() - p - s);
  }

 private:
  TSpecialEdit* edit_;
  TEditCase case_;
  bool digits_;
};

// Windows line breaks in the variable, Qt's inside the widget.
AnsiString ToCrLf(const QString& s) {
  // Each '\n' gets a '\r' in front of it after the conversion to Ansi, so "a\nb" becomes "a\r\nb".
  const AnsiString a = QStringToAnsi(s);
  AnsiString out;
  out.reserve(a.size());
  for (char c : a) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// "\r\n" and a lone "\r" each become one "\n", and a lone "\n" is kept, so "a\r\nb\rc" becomes
// "a\nb\nc". This undoes ToCrLf.
QString FromVariableText(std::string_view v) {
  // Every line break form becomes one "\n".
  AnsiString s;
  s.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\r') {
      s += '\n';
      if (i + 1 < v.size() && v[i + 1] == '\n') ++i;
    } else {
      s += v[i];
    }
  }
  return AnsiToQString(s);
}

// Dropped files: their names, one a line. False for anything else.
bool DroppedFiles(const QMimeData* m, QString& names) {
  // One URL that is not a local file makes the whole drop count as not files, and it then falls
  // back to the normal drop. The names are joined with "\r\n"; the memo turns them back into "\n".
  if (!m || !m->hasUrls()) return false;
  QStringList list;
  for (const QUrl& u : m->urls()) {
    if (!u.isLocalFile()) return false;
    list << u.toLocalFile();
  }
  if (list.isEmpty()) return false;
  names = list.join(QStringLiteral("\r\n"));
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// TSpecialEdit

TSpecialEdit::TSpecialEdit(QWidget* parent) : QLineEdit(parent) {
  setFrame(false);
  setTextMargins(0, 0, 0, 0);
  setMaxLength(kDefaultMaxLength);
  // The digits-only rule looks at what a change adds to this.
  QObject::connect(this, &QLineEdit::textChanged, this, [this](const QString& t) { accepted = t; });
}

// A mask wins over the other rules: NumbersOnly holds only without a mask. A masked field drops
// any validator and shows the empty display with the caret at the first editable place. An
// unmasked field gets a validator only when a case or digits rule applies.
void TSpecialEdit::Configure(const AnsiString& mask, TEditCase editCase, bool numbersOnly, int maxLength) {
  mask_ = TEditMask(mask);
  numbersOnly_ = numbersOnly && mask_.Empty();
  if (!mask_.Empty()) {
    setValidator(nullptr);
    setMaxLength(kDefaultMaxLength);
    // Qt's own editing (undo, drops, the context menu) would bypass the
    // mask.
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    setText(AnsiToQString(mask_.EmptyDisplay()));
    setCursorPosition(static_cast<int>(mask_.NextPlace(0)));
    return;
  }
  // 0 or a negative length means the default limit.
  setMaxLength(maxLength > 0 ? maxLength : kDefaultMaxLength);
  if (editCase != ecNormal || numbersOnly) setValidator(new TEditRules(this, editCase, numbersOnly));
}

// A masked field reports what the mask makes of its display text, not the display itself.
AnsiString TSpecialEdit::Value() const {
  const AnsiString shown = QStringToAnsi(text());
  return mask_.Empty() ? shown : mask_.ValueOf(shown);
}

// The caret goes to the end for a plain field. In a masked field it goes to the first blank place,
// or past the end when every place is filled, moved on by NextPlace.
void TSpecialEdit::ShowValue(const AnsiString& value) {
  if (mask_.Empty()) {
    setText(AnsiToQString(value));
    end(false);
    return;
  }
  const AnsiString display = mask_.DisplayOf(value);
  // The caret waits at the first unfilled place.
  size_t cursor = display.find(mask_.Blank());
  if (cursor == AnsiString::npos) cursor = display.size();
  ShowDisplay(display, mask_.NextPlace(cursor));
}

void TSpecialEdit::ShowDisplay(const AnsiString& display, size_t cursor) {
  setText(AnsiToQString(display));
  setCursorPosition(static_cast<int>(cursor));
}

// A selection is cleared first and typing starts at its start. Each character goes through
// mask_.Type, which moves the cursor. A refused character beeps but the rest are still tried. The
// field counts as modified only if at least one character was taken.
void TSpecialEdit::TypeMasked(const QString& chars) {
  AnsiString display = QStringToAnsi(text());
  size_t cursor = static_cast<size_t>(cursorPosition());
  if (hasSelectedText()) {
    const auto from = static_cast<size_t>(selectionStart());
    mask_.Clear(display, from, from + static_cast<size_t>(selectedText().size()));
    cursor = from;
  }
  bool changed = false;
  for (char c : QStringToAnsi(chars)) {
    if (mask_.Type(display, cursor, c))
      changed = true;
    else
      QApplication::beep();
  }
  if (changed) maskModified_ = true;
  ShowDisplay(display, cursor);
}

// The trimmed clipboard must be one whole 64-bit integer: " 42 " inserts "42", while "4 2", "" or
// "x" beep. The inserted text is rewritten by QString::number, so "007" arrives as "7".
void TSpecialEdit::PasteNumber() {
  const AnsiString clip(TrimView(QStringToAnsi(QApplication::clipboard()->text())));
  int64_t v = 0;
  const auto r = std::from_chars(clip.data(), clip.data() + clip.size(), v);
  if (clip.empty() || r.ec != std::errc() || r.ptr != clip.data() + clip.size()) {
    QApplication::beep();
    return;
  }
  // The flag has to be on around insert so the validator's digits rule lets the minus sign
  // through, and off again afterwards.
  pasting = true;
  insert(QString::number(v));
  pasting = false;
}

// Unmasked fields intercept only Paste, and only when numbers-only. In a masked field every
// editing key works on a copy of the display through mask_ and is then shown with ShowDisplay.
// Keys it does not handle, such as arrows, go to QLineEdit and return before the explicit accept.
void TSpecialEdit::keyPressEvent(QKeyEvent* e) {
  if (mask_.Empty()) {
    if (numbersOnly_ && e->matches(QKeySequence::Paste)) {
      PasteNumber();
      return;
    }
    QLineEdit::keyPressEvent(e);
    return;
  }
  AnsiString display = QStringToAnsi(text());
  size_t cursor = static_cast<size_t>(cursorPosition());
  const bool sel = hasSelectedText();
  // The selection bounds are taken once, before any change, because Delete, Backspace and Cut all
  // clear the same range.
  const auto selFrom = static_cast<size_t>(sel ? selectionStart() : 0);
  const size_t selTo = selFrom + static_cast<size_t>(sel ? selectedText().size() : 0);
  if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete) {
    if (sel) {
      mask_.Clear(display, selFrom, selTo);
      cursor = selFrom;
    } else if (e->key() == Qt::Key_Backspace) {
      mask_.Backspace(display, cursor);
    } else {
      mask_.Delete(display, cursor);
    }
    maskModified_ = true;
    ShowDisplay(display, cursor);
  } else if (e->matches(QKeySequence::Paste)) {
    TypeMasked(QApplication::clipboard()->text());
  } else if (e->matches(QKeySequence::Cut)) {
    if (sel) {
      // This copies the selected display text, literal mask characters included, before the places
      // are cleared.
      copy();
      mask_.Clear(display, selFrom, selTo);
      maskModified_ = true;
      ShowDisplay(display, selFrom);
    }
  } else if (e->matches(QKeySequence::Undo) || e->matches(QKeySequence::Redo)) {
    // Undo would bypass the mask.
  } else if (e->key() == Qt::Key_Escape && maskModified_) {
    // Escape puts back the display as it was at focus-in, only if something was typed since.
    maskModified_ = false;
    ShowDisplay(focusDisplay_, mask_.NextPlace(0));
  } else if (PrintableText(e)) {
    TypeMasked(e->text());
  } else {
    QLineEdit::keyPressEvent(e);
    return;
  }
  e->accept();
}

// Only the committed string of an input method is typed through the mask. Preedit text never
// reaches the display.
void TSpecialEdit::inputMethodEvent(QInputMethodEvent* e) {
  if (mask_.Empty()) {
    QLineEdit::inputMethodEvent(e);
    return;
  }
  if (!e->commitString().isEmpty()) TypeMasked(e->commitString());
  e->accept();
}

void TSpecialEdit::dropEvent(QDropEvent* e) {
  // Dropped files replace the text by their names; dropped text goes where
  // it was dropped, and the field takes the focus.
  QString names;
  // Files replace the whole text. Text drops keep Qt's handling (absent for masked fields, which
  // refuse drops).
  if (DroppedFiles(e->mimeData(), names)) {
    setText(names);
    e->acceptProposedAction();
  } else {
    QLineEdit::dropEvent(e);
  }
  setFocus(Qt::MouseFocusReason);
}

// The display at focus-in is kept for Escape. Keyboard focus puts the caret on the first blank, or
// selects everything when the mask is full. A mouse click keeps the caret where it was clicked.
void TSpecialEdit::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  if (mask_.Empty()) return;
  maskModified_ = false;
  focusDisplay_ = QStringToAnsi(text());
  if (e->reason() != Qt::MouseFocusReason) {
    const size_t blank = focusDisplay_.find(mask_.Blank());
    if (blank != AnsiString::npos)
      setCursorPosition(static_cast<int>(mask_.NextPlace(blank)));
    else
      selectAll();
  }
}

// ---------------------------------------------------------------------------
// TSpecialMemo

void TSpecialMemo::keyPressEvent(QKeyEvent* e) {
  // The check counts the selection as replaced. With maxLength 10, 10 characters present, 2
  // selected and 1 typed, 10 - 2 + 1 = 9 passes. When the case changes the text, a copy of the
  // event carries the converted text and its acceptance is copied back.
  if (PrintableText(e)) {
    const QString t = ApplyCase(e->text(), editCase);
    if ((numbersOnly && !AllDigits(t)) ||
        toPlainText().size() - textCursor().selectedText().size() + t.size() > maxLength) {
      QApplication::beep();
      e->accept();
      return;
    }
    if (t != e->text()) {
      QKeyEvent converted(e->type(), e->key(), e->modifiers(), t, e->isAutoRepeat(), e->count());
      QPlainTextEdit::keyPressEvent(&converted);
      e->setAccepted(converted.isAccepted());
      return;
    }
  }
  QPlainTextEdit::keyPressEvent(e);
}

// Text with a line break fails AllDigits, so a numbers-only memo refuses multi-line pastes whole.
// Otherwise the text is cut to the room left: maxLength 5, 3 present and "abc" inserts "ab".
void TSpecialMemo::insertFromMimeData(const QMimeData* source) {
  if (!source || !source->hasText()) return;
  QString t = ApplyCase(source->text(), editCase);
  if (numbersOnly && !AllDigits(t)) {
    QApplication::beep();
    return;
  }
  const auto room = maxLength - (toPlainText().size() - textCursor().selectedText().size());
  if (room <= 0) return;
  if (t.size() > room) t.truncate(room);
  textCursor().insertText(t);
}

void TSpecialMemo::dropEvent(QDropEvent* e) {
  QString names;
  if (DroppedFiles(e->mimeData(), names)) {
    names.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    setPlainText(names);
    e->acceptProposedAction();
  } else {
    QPlainTextEdit::dropEvent(e);
  }
  setFocus(Qt::MouseFocusReason);
}

// ---------------------------------------------------------------------------
// TVellionEditField

TVellionEditField::TVellionEditField(QWidget* owner, int objType) : TVellionInputObj(owner, objType) {}

// Keys are applied in the order read. Password and EditNumber clear any mask already read,
// EditNumber also turns Password off, and a later EditMask sets a mask again. EditCase outside 0
// to 2 is ignored.
bool TVellionEditField::ApplyKey(const TObjectKey& key, const TObjectReadContext& ctx) {
  switch (key.id) {
    case TPubKey::Text: Txt = TextValue(key); return true;
    case TPubKey::ObjSetFocusAction: GainFocusAction = key.Action(); return true;
    case TPubKey::ObjLoseFocusAction: LoseFocusAction = key.Action(); return true;
    case TPubKey::EditLen: MaxLength = Clamp(key.number, 0, kDefaultMaxLength); return true;
    case TPubKey::EditCase:
      if (key.number >= 0 && key.number <= 2) EditCase = static_cast<TEditCase>(key.number);
      return true;
    case TPubKey::EditMask: EditMask = AnsiString(key.raw); return true;
    case TPubKey::EditMultiLine: MultiLine = key.flag; return true;
    case TPubKey::WordWrap: WordWrap = key.flag; return true;
    case TPubKey::ScrollBar:
    case TPubKey::EditScrollBar: ScrollBar = key.flag; return true;
    case TPubKey::EditPassword:
      Password = key.flag;
      if (key.flag) EditMask.clear();
      return true;
    case TPubKey::EditNumber:
      NumbersOnly = key.flag;
      if (key.flag) {
        EditMask.clear();
        Password = false;
      }
      return true;
    default: return TVellionInputObj::ApplyKey(key, ctx);
  }
}

// Exactly one inner editor is made, chosen by MultiLine, and its changes go to TextEdited. The
// event filter gives the focus actions. Layout runs after the base Loaded. A horizontal scroll bar
// shows only when lines do not wrap.
void TVellionEditField::Loaded() {
  if (MultiLine) {
    memo_ = new TSpecialMemo(this);
    memo_->setFrameShape(QFrame::NoFrame);
    memo_->editCase = EditCase;
    memo_->numbersOnly = NumbersOnly;
    memo_->maxLength = MaxLength > 0 ? MaxLength : kDefaultMaxLength;
    memo_->setLineWrapMode(WordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    memo_->setVerticalScrollBarPolicy(ScrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    memo_->setHorizontalScrollBarPolicy(ScrollBar && !WordWrap ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    QObject::connect(memo_, &QPlainTextEdit::textChanged, this, [this] { TextEdited(); });
    SetInner(memo_);
  } else {
    line_ = new TSpecialEdit(this);
    line_->Configure(EditMask, EditCase, NumbersOnly, MaxLength);
    if (Password) {
      line_->setEchoMode(QLineEdit::Password);
      line_->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    }
    QObject::connect(line_, &QLineEdit::textChanged, this, [this] { TextEdited(); });
    SetInner(line_);
  }
  inner_->installEventFilter(this);
  inner_->setCursor(Qt::IBeamCursor);
  TVellionInputObj::Loaded();
  Layout();
}

// A multi-line editor fills the inside of the border. A single line is one font line high and
// centred. Example: height 24, L 1, h 16 gives x 6, y (24 - 2) / 2 - 8 = 3 and height 17.
void TVellionEditField::Layout() {
  if (!inner_) return;
  const int L = LineWidth();
  if (MultiLine) {
    inner_->setGeometry(rect().adjusted(L, L, -L, -L));
    return;
  }
  const int h = QFontMetrics(ObjectFont()).height();
  inner_->setGeometry(2 * L + 4, (height() - 2 * L) / 2 - h / 2, std::max(0, width() - 4 * L - 5), h + 1);
}

void TVellionEditField::resizeEvent(QResizeEvent* e) {
  TVellionInputObj::resizeEvent(e);
  Layout();
}

void TVellionEditField::mousePressEvent(QMouseEvent* e) {
  TVellionInputObj::mousePressEvent(e);
  if (inner_ && EnabledState) inner_->setFocus(Qt::MouseFocusReason);
}

// Before Loaded there is no inner editor, so the read text is returned.
AnsiString TVellionEditField::Text() const {
  if (memo_) return ToCrLf(memo_->toPlainText());
  if (line_) return line_->Value();
  return Txt;
}

// While updating_ is set, as ShowText sets it for quiet calls, the variable is not written and no
// change action runs.
void TVellionEditField::TextEdited() {
  if (updating_) return;
  if (!VarName.empty()) SetVariable(VarName, Text());
  RunObjectAction(ChangeAction, evEditChanged, 0);
}

// The old flag is restored rather than cleared, so a nested call keeps an outer quiet call quiet.
// A single-line field turns line breaks into spaces before the length limit cuts it.
void TVellionEditField::ShowText(const AnsiString& text, bool quiet) {
  const bool was = updating_;
  updating_ = was || quiet;
  AnsiString t = text;
  const size_t limit = static_cast<size_t>(MaxLength > 0 ? MaxLength : kDefaultMaxLength);
  if (memo_) {
    QString q = FromVariableText(t);
    if (q.size() > static_cast<qsizetype>(limit)) q.truncate(static_cast<qsizetype>(limit));
    memo_->setPlainText(q);
    memo_->moveCursor(QTextCursor::End);
    memo_->ensureCursorVisible();
  } else if (line_) {
    QString q = FromVariableText(t);
    q.replace(QChar('\n'), QStringLiteral(" "));
    if (q.size() > static_cast<qsizetype>(limit)) q.truncate(static_cast<qsizetype>(limit));
    line_->ShowValue(QStringToAnsi(q));
  }
  updating_ = was;
}

// Not quiet: the change writes the variable and runs the change action.
void TVellionEditField::SetText(const AnsiString& text) { ShowText(text, false); }

void TVellionEditField::OnStart(const TObjectStart& how) {
  TVellionInputObj::OnStart(how);
  if (Txt.empty()) {
    // Started in place of another publication: an empty field leaves no
    // value of the old one behind.
    if (how.chainedStart && !VarName.empty()) SetVariable(VarName, "");
    return;
  }
  // Shown quietly, so the start itself runs no change action.
  ShowText(Txt, true);
  // The field on the page shown first gives its variable the initial text.
  if (!VarName.empty() && OnCurrentPage()) SetVariable(VarName, Text());
}

// Values equal to the shown text, and writes made by TextEdited itself, are ignored. This keeps
// the variable and the field from updating each other in a loop.
void TVellionEditField::OnVarChanged(const AnsiString& bracketName, const AnsiString& value) {
  if (!IsVarName(bracketName) || updating_ || value == Text()) return;
  ShowText(value, true);
}

bool TVellionEditField::eventFilter(QObject* watched, QEvent* e) {
  if (watched == inner_) {
    // The focus actions run only while the field is enabled. Both focus events still pass on to
    // the base filter.
    if (e->type() == QEvent::FocusIn) {
      if (EnabledState) RunObjectAction(GainFocusAction, evFocus, kFlagSuspended);
    } else if (e->type() == QEvent::FocusOut) {
      // A masked field left unfinished says so in [LastError] (no dialog).
      if (line_ && line_->MaskModified() && !line_->MaskValid() && !ObjectEventsSuppressed()) SetLastError(Msg(320));
      if (EnabledState) RunObjectAction(LoseFocusAction, evFocus, kFlagSuspended);
    }
  }
  return TVellionInputObj::eventFilter(watched, e);
}

VL_OBJECT_CLASS(TVellionEditField);

}  // namespace vl
