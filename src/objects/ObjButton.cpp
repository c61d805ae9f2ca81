// What all three button kinds share: the caption, press, drag and release,
// hot keys, the keyboard with the marquee, and the drawing of check boxes
// and radio buttons.
#include <QApplication>
#include <QFocusEvent>
#include <QHideEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

#include "actions/Vars.h"
#include "objects/ObjButtons.h"
#include "objects/ObjAccessible.h"
#include "objects/PageObjects.h"
#include "runtime/Clock.h"

namespace vl {

bool VisualStylesActive() { return true; }

// Builds the caption as it is drawn with mnemonics shown. Each '&' is doubled so it appears
// literally, and each '^' becomes the '&' that underlines the next character. For example "A&B^C"
// becomes "A&&B&C", which draws "A&BC" with C underlined.
AnsiString DisplayedButtonCaption(std::string_view text) {
  // Variables are expanded only when a '[' is present; otherwise the text is copied as it is.
  const AnsiString expanded = text.find('[') != std::string_view::npos ? ExpandVariables(text) : AnsiString(text);
  AnsiString out;
  // The extra 8 is only a capacity hint for doubled ampersands; longer output still grows the
  // string.
  out.reserve(expanded.size() + 8);
  for (char c : expanded) {
    if (c == '&')
      out += "&&";
    else if (c == '^')
      out += '&';
    else
      out += c;
  }
  return out;
}

namespace {
// A caption as the screen takes it: CR LF line breaks become plain ones.
QString ScreenText(const AnsiString& text) {
  QString s = AnsiToQString(text);
  // Removing each CR turns "a\r\nb" into "a\nb", so every line break counts once.
  s.remove(QChar('\r'));
  return s;
}
}  // namespace

TVellionButton::TVellionButton(QWidget* owner, int objType) : TVellionObj(owner, objType) {
  // The buttons follow press, drag and release themselves.
  runClickOnRelease_ = false;
}

void TVellionButton::SetAlignment(int a) {
  // Only the low byte is kept: 0x102 becomes alignment 2.
  alignment_ = a & 0xFF;
  update();
}

void TVellionButton::SetUseXPTheme(bool on) {
  useXPTheme_ = on;
  update();
}

bool TVellionButton::CommandInfo(int word, AnsiString& out) const {
  // Only word 13 is answered, and it gives Txt as stored, before variables are expanded and before
  // '&' and '^' are converted.
  if (word != 13) return false;
  out = Txt;
  return true;
}

void TVellionButton::SetCaption(const AnsiString& text) {
  Txt = text;
  // The caption's variables are watched so that OnVarChanged can redraw and resize when one of
  // them changes.
  WatchVariablesIn(Txt);
  if (AutoSize) ApplyAutoSize();
  update();
}

void TVellionButton::FontChanged() {
  if (AutoSize) ApplyAutoSize();
  update();
}

bool TVellionButton::ApplyKey(const TObjectKey& key, const TObjectReadContext& ctx) {
  const int n = key.number;
  switch (key.id) {
    // The text key only stores Txt; watching and auto size wait for Loaded, once every key has
    // been applied.
    case TPubKey::Text: Txt = TextValue(key); return true;
    case TPubKey::Align: SetAlignment(n); return true;
    case TPubKey::InitState:
      // A state outside 0 to 2 is ignored, and the earlier InitialState stays.
      if (n >= 0 && n <= 2) InitialState = static_cast<TVellionBtnStates>(n);
      return true;
    case TPubKey::XpTheme: SetUseXPTheme(key.flag); return true;
    case TPubKey::AutoSize: AutoSize = key.flag; return true;
    // An empty raw value clears VarName; any other value is normalized before it is stored.
    case TPubKey::VarName: VarName = key.raw.empty() ? AnsiString() : NormalizeVarName(key.raw); return true;
    default: return TVellionObj::ApplyKey(key, ctx);
  }
}

void TVellionButton::Loaded() {
  WatchVariablesIn(Txt);
  if (!VarName.empty()) WatchVariable(VarName);
  if (AutoSize) ApplyAutoSize();
}

void TVellionButton::SetEnabledState(bool on) {
  // The base call can change mouseInside_, so the value is taken before it and MouseInsideChanged
  // runs only on a real change.
  const bool wasInside = mouseInside_;
  TVellionObj::SetEnabledState(on);
  if (wasInside != mouseInside_) MouseInsideChanged();
  if (!on && pressed_) {
    // A button disabled while held goes back to how it was.
    pressed_ = false;
    SetVisualState(stateAtPress_);
  }
  update();
}

void TVellionButton::OnStart(const TObjectStart&) { UpdateTabStop(); }
void TVellionButton::OnRelayout() { UpdateTabStop(); }

void TVellionButton::OnVarChanged(const AnsiString& bracketName, const AnsiString&) {
  // The button redraws and resizes only when its own caption uses the changed variable.
  if (!TextUsesVariable(Txt, bracketName)) return;
  if (AutoSize) ApplyAutoSize();
  update();
}

void TVellionButton::SetVisualState(int state) {
  // Returning on an unchanged state avoids a redraw and a repeated reader notice.
  if (state == visual_) return;
  const bool wasChecked = ReaderChecked();
  visual_ = state;
  update();
  // The reader is told only when the checked status actually flips, not on every visual change
  // such as hot.
  if (ReaderCheckable() && wasChecked != ReaderChecked()) NotifyReaderChecked(this);
}

void TVellionButton::DoClick() {
  // A stand-alone button with an OnClick callback runs only that callback, and the object's click
  // action is skipped.
  if (StandAlone && OnClick) {
    OnClick();
    return;
  }
  RunObjectAction(ClickAction, evClick, 0);
}

bool TVellionButton::OfferHotKey(int key) {
  // A key of 0 means no hot key. Hidden or disabled buttons also decline the key so that another
  // object can take it.
  if (HotKey == 0 || key != HotKey || !isVisibleTo(parentWidget()) || !EnabledState) return false;
  // A key held down repeats: the press under way is the one that counts.
  if (!pressed_) PressAndRelease(kHotKeyPressMs);
  return true;
}

void TVellionButton::PressAndRelease(int64_t holdMs) {
  // The button may be deleted while the clock sleeps; the QPointer becomes null then, and the
  // release is skipped.
  QPointer<TVellionButton> self(this);
  // The press is aimed at the integer middle, so a 75x23 button is pressed at (37,11), which is
  // inside rect() and gives a click on release.
  const QPointF middle(width() / 2, height() / 2);
  const QPointF global = mapToGlobal(middle);
  QMouseEvent down(QEvent::MouseButtonPress, middle, middle, global, Qt::LeftButton, Qt::LeftButton,
                   Qt::NoModifier);
  // The synthetic press and release pass through the same mouse handlers as a real click, so state
  // changes and clicks match it.
  QApplication::sendEvent(this, &down);
  // The event loop runs while the button is held: timers and queued actions
  // go on, and the button shows pressed.
  TheClock().Sleep(holdMs);
  if (!self) return;
  QMouseEvent up(QEvent::MouseButtonRelease, middle, middle, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(this, &up);
}

void TVellionButton::mousePressEvent(QMouseEvent* e) {
  // Other buttons are ignored, and so are presses on a disabled button or a second press while one
  // is already held, such as a hot-key press still sleeping.
  if (e->button() != Qt::LeftButton || !EnabledState || pressed_) {
    QWidget::mousePressEvent(e);
    return;
  }
  // Focus is taken only when the policy allows it; UpdateTabStop sets NoFocus on buttons that are
  // not tab stops.
  if (focusPolicy() & Qt::ClickFocus) setFocus(Qt::MouseFocusReason);
  pressed_ = true;
  // The state at press is remembered so that dragging out, or releasing outside, can return to it.
  stateAtPress_ = visual_;
  SetVisualState(HeldState());
}

void TVellionButton::mouseMoveEvent(QMouseEvent* e) {
  if (!pressed_) {
    QWidget::mouseMoveEvent(e);
    return;
  }
  const bool inside = rect().contains(e->position().toPoint());
  // While held, the button shows the held state inside its rectangle and its earlier state
  // outside.
  SetVisualState(inside ? HeldState() : stateAtPress_);
}

void TVellionButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !pressed_) {
    QWidget::mouseReleaseEvent(e);
    return;
  }
  pressed_ = false;
  const bool inside = rect().contains(e->position().toPoint());
  // Outside the rectangle there is no click, and toggle and radio buttons keep their state from
  // before the press.
  int state = stateAtPress_;
  bool click = inside;
  switch (ButtonStyle) {
    case bsStandard:
    // A standard button released inside returns to its press-time state; released outside it shows
    // kVisualUp.
    case bsStandardBknd: state = inside ? stateAtPress_ : kVisualUp; break;
    case bsToggle:
      // A toggle flips with 1 - x, and a hot state at press counts as down before the flip.
      if (inside) state = 1 - (stateAtPress_ == kVisualHot ? kVisualDown : stateAtPress_);
      break;
    case bsRadio:
      if (inside) {
        state = kVisualDown;
        // A radio button always ends down when released inside, but only a button that was up
        // reports a click, so pressing the chosen one does nothing.
        click = stateAtPress_ == kVisualUp;
      }
      break;
  }
  SetVisualState(state);
  // The click comes after the state is set, so DoClick in the check box and radio button reads the
  // new visual_.
  if (click) DoClick();
}

void TVellionButton::keyPressEvent(QKeyEvent* e) {
  // As in ShowsFocus, the window's focus widget counts even when the window is not active.
  const bool focused = hasFocus() || (window() && window()->focusWidget() == this);
  // Auto-repeat is ignored so that a held key presses only once. The key counts when the marquee
  // shows on this button, or when keyboard access is on and the button has focus.
  if ((ShowsFocus() || (KeyboardAccess() && focused)) && EnabledState && !e->isAutoRepeat() && IsActivationKey(e)) {
    e->accept();
    PressAndRelease(kKeyboardPressMs);
    return;
  }
  QWidget::keyPressEvent(e);
}

void TVellionButton::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  // The repaint draws or removes the dotted focus marquee.
  update();
}

void TVellionButton::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  update();
}

void TVellionButton::enterEvent(QEnterEvent* e) {
  const bool was = mouseInside_;
  TVellionObj::enterEvent(e);
  if (was != mouseInside_) MouseInsideChanged();
}

void TVellionButton::leaveEvent(QEvent* e) {
  const bool was = mouseInside_;
  TVellionObj::leaveEvent(e);
  if (was != mouseInside_) MouseInsideChanged();
}

void TVellionButton::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  // Hidden while held (by the action of a hot key, say): the release will
  // not come, so the button lets go now.
  if (pressed_) {
    pressed_ = false;
    SetVisualState(stateAtPress_);
  }
}

bool TVellionButton::ShowsFocus() const {
  // The window's focus widget counts while the window is not active, too
  // (headless runs).
  return Globals().showMarquee && (hasFocus() || (window() && window()->focusWidget() == this));
}

void TVellionButton::UpdateTabStop() {
  bool stop = false;
  // At least partly inside the page: the first holder that is no object.
  // Keyboard access makes every button a tab stop, whatever the marquee.
  if ((Globals().showMarquee || KeyboardAccess()) && parentWidget()) stop = InsidePageLayer(this);
  setFocusPolicy(stop ? Qt::StrongFocus : Qt::NoFocus);
  // A button that stops being a tab stop also gives up focus it already holds, so keys no longer
  // reach it.
  if (!stop && hasFocus()) clearFocus();
}

QSize TVellionButton::CaptionSize(const QString& text) const {
  const QFontMetrics fm(ObjectFont());
  // TextShowMnemonic measures the text as shown, so an '&' marker adds no width and "&&" counts as
  // one character.
  return fm.size(Qt::TextShowMnemonic, text);
}

void TVellionButton::ApplyAutoSize() {
  const QString t = ScreenText(DisplayedCaption());
  // With no caption, the width starts at 13 and the height at that of "X".
  int tw = 13, th = 0;
  if (t.isEmpty()) {
    th = QFontMetrics(ObjectFont()).size(0, QStringLiteral("X")).height();
  } else {
    const QSize s = CaptionSize(t);
    tw = s.width();
    th = s.height();
  }
  // Alignment 2 stacks box over caption, adding 17 to the height; the others add 17 to the width.
  // The 17 equals kBoxSize plus kBoxGap.
  if (Alignment() == 2)
    th += 17;
  else
    tw += 17;
  // Example: a 40x16 caption with alignment 1 gives 57x16, then 60x19. Neither side goes below 13.
  resize(std::max(tw + 3, 13), std::max(th + 3, 13));
}

void TVellionButton::DrawCaption(QPainter& p, const QRect& r, int flags, const QString& text, const QColor& colour) {
  p.setFont(ObjectFont());
  p.setPen(colour);
  p.drawText(r, flags | Qt::TextShowMnemonic, text);
}

void TVellionButton::DrawEmbossed(QPainter& p, const QRect& r, int flags, const QString& text) {
  // White is drawn first, then grey one pixel up and left over it, so white edges show at the
  // bottom right.
  DrawCaption(p, r, flags, text, QColor(255, 255, 255));
  DrawCaption(p, r.translated(-1, -1), flags, text, QColor(0x80, 0x80, 0x80));
}

// ---------------------------------------------------------------------------
// Check boxes and radio buttons

namespace {

constexpr int kBoxSize = 13;
constexpr int kBoxGap = 4;

// The classic frame: a white well (button face when pushed or inactive)
// with a sunken two-pixel edge; the mark in black, grey when inactive.
void DrawClassicBox(QPainter& p, const QRect& box, bool radio, int state, bool enabled) {
  const QColor dark(0x80, 0x80, 0x80), darker(0x40, 0x40, 0x40), light(0xC0, 0xC0, 0xC0), white(255, 255, 255);
  // The well uses the button face colour while pressed (hot) or disabled, and white otherwise.
  const QColor well = state == kVisualHot || !enabled ? DisplayColor(kButtonFaceColor) : white;
  const QColor mark = enabled ? QColor(0, 0, 0) : dark;
  p.save();
  p.translate(box.topLeft());
  if (radio) {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(dark);
    p.setBrush(well);
    p.drawEllipse(QRect(0, 0, kBoxSize - 1, kBoxSize - 1));
    p.setPen(darker);
    p.setBrush(Qt::NoBrush);
    // Qt angles are in sixteenths of a degree, so this is the 45 to 225 degree arc: a darker inner
    // shade on the upper left.
    p.drawArc(QRect(1, 1, kBoxSize - 3, kBoxSize - 3), 45 * 16, 180 * 16);
    if (state == kVisualDown) p.fillRect(QRect(5, 5, 4, 4), mark);
  } else {
    // The white base remains as the outer bottom and right edge, because the later strips cover
    // only the top, left and inner edges.
    p.fillRect(QRect(0, 0, kBoxSize, kBoxSize), white);
    p.fillRect(QRect(2, 2, kBoxSize - 4, kBoxSize - 4), well);
    p.fillRect(QRect(0, 0, kBoxSize - 1, 1), dark);
    p.fillRect(QRect(0, 0, 1, kBoxSize - 1), dark);
    p.fillRect(QRect(1, 1, kBoxSize - 3, 1), darker);
    p.fillRect(QRect(1, 1, 1, kBoxSize - 3), darker);
    p.fillRect(QRect(1, kBoxSize - 2, kBoxSize - 2, 1), light);
    p.fillRect(QRect(kBoxSize - 2, 1, 1, kBoxSize - 2), light);
    if (state == kVisualDown) {
      // A tick three pixels thick through the middle.
      for (int x = 3; x <= 9; ++x) {
        // y falls then rises: x=3 gives 5, x=5 gives 7 and x=9 gives 3, each column three pixels
        // tall.
        const int y = x <= 5 ? 5 + (x - 3) : 7 - (x - 5);
        p.fillRect(QRect(x, y, 1, 3), mark);
      }
    }
  }
  p.restore();
}

}  // namespace

void TVellionButton::DrawToggle(QPainter& p, bool radio) {
  const QRect r = rect();
  const QString text = ScreenText(DisplayedCaption());
  const QSize ts = text.isEmpty() ? QSize(0, 0) : CaptionSize(text);
  // With no caption there is no gap, so the box is centred by itself.
  const int gap = text.isEmpty() ? 0 : kBoxGap;
  QRect box, caption;
  if (Alignment() == 2) {
    // With alignment 2, a height of 50, box 13, gap 4 and caption height 16 give a top of
    // (50-33)/2=8 and a caption top of 25.
    const int top = (r.height() - (kBoxSize + gap + ts.height())) / 2;
    box = QRect((r.width() - kBoxSize) / 2, top, kBoxSize, kBoxSize);
    caption = QRect((r.width() - ts.width()) / 2, top + kBoxSize + gap, ts.width(), ts.height());
  } else if (Alignment() == 4) {
    box = QRect(r.width() - kBoxSize, (r.height() - kBoxSize) / 2, kBoxSize, kBoxSize);
    caption = QRect(box.left() - gap - ts.width(), (r.height() - ts.height()) / 2, ts.width(), ts.height());
  } else {
    box = QRect(0, (r.height() - kBoxSize) / 2, kBoxSize, kBoxSize);
    caption = QRect(kBoxSize + gap, (r.height() - ts.height()) / 2, ts.width(), ts.height());
  }

  if (Themed()) {
    QStyleOptionButton opt;
    opt.initFrom(this);
    opt.rect = box;
    opt.state = QStyle::State_None;
    if (EnabledState) opt.state |= QStyle::State_Enabled;
    // Only kVisualDown is drawn as on; hot is drawn off and sunken, the look of a held press.
    opt.state |= visual_ == kVisualDown ? QStyle::State_On : QStyle::State_Off;
    if (visual_ == kVisualHot)
      opt.state |= QStyle::State_Sunken;
    else if (mouseInside_ && EnabledState)
      opt.state |= QStyle::State_MouseOver;
    style()->drawPrimitive(radio ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox, &opt, &p, this);
  } else {
    DrawClassicBox(p, box, radio, visual_, EnabledState);
  }

  if (!text.isEmpty()) {
    const int flags = Qt::AlignLeft | Qt::AlignTop;
    if (EnabledState)
      DrawCaption(p, caption, flags, text, DisplayColor(FontColor));
    else
      DrawEmbossed(p, caption, flags, text);
  }
  if (ShowsFocus()) {
    QPen pen(QColor(0, 0, 0));
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The dotted marquee surrounds the caption rectangle, grown by one pixel at the top and left.
    p.drawRect(caption.adjusted(-1, -1, 0, 0));
  }
}

// ---------------------------------------------------------------------------

TVellionCheckBox::TVellionCheckBox(QWidget* owner, int objType) : TVellionButton(owner, objType) {
  ButtonStyle = bsToggle;
  // Alignment 1 takes DrawToggle's default layout: box at the left, caption after it.
  SetAlignment(1);
  SetFixedTransparency(true);
}

void TVellionCheckBox::OnStart(const TObjectStart& how) {
  TVellionButton::OnStart(how);
  SetVisualState(InitialState);
  if (VarName.empty()) return;
  // A box starting down writes "Checked". A box starting up clears the variable only on a chained
  // start; otherwise the variable keeps its value.
  if (InitialState == vlbsDown)
    SetVariable(VarName, "Checked");
  else if (how.chainedStart)
    SetVariable(VarName, "");
}

void TVellionCheckBox::DoClick() {
  // The release has already flipped visual_, so the variable follows the new state before the
  // click action runs.
  if (!VarName.empty()) SetVariable(VarName, visual_ == kVisualDown ? "Checked" : "");
  TVellionButton::DoClick();
}

void TVellionCheckBox::OnVarChanged(const AnsiString& bracketName, const AnsiString& value) {
  TVellionButton::OnVarChanged(bracketName, value);
  // Any write to the box's variable sets the box from SwitchIsOn, whoever writes it.
  if (!VarName.empty() && SameTextInvariant(bracketName, VarName))
    SetVisualState(SwitchIsOn(value) ? kVisualDown : kVisualUp);
}

void TVellionCheckBox::MouseInsideChanged() {
  // Hover is drawn only by the themed indicator, so a redraw is needed only then.
  if (Themed()) update();
}

// ---------------------------------------------------------------------------

namespace {

// Every radio button registers here on construction and leaves on destruction; OnStart scans the
// list to find members of its group by VarName.
std::vector<TVellionRadioBtn*>& Radios() {
  static std::vector<TVellionRadioBtn*> all;
  return all;
}

// Radio buttons writing each other's variables through their captions could
// go on for ever; a chain this deep is cut.
int gRadioDepth = 0;
constexpr int kMaxRadioDepth = 16;

}  // namespace

TVellionRadioBtn::TVellionRadioBtn(QWidget* owner, int objType) : TVellionButton(owner, objType) {
  ButtonStyle = bsRadio;
  SetAlignment(1);
  SetFixedTransparency(true);
  Radios().push_back(this);
}

TVellionRadioBtn::~TVellionRadioBtn() {
  auto& all = Radios();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void TVellionRadioBtn::OnStart(const TObjectStart& how) {
  TVellionButton::OnStart(how);
  SetVisualState(InitialState);
  if (VarName.empty()) return;
  if (InitialState == vlbsDown) {
    // The down button writes its displayed caption as the group's value.
    SetVariable(VarName, DisplayedCaption());
  } else if (how.chainedStart) {
    // A raised button clears the group's variable only when no button of
    // the group starts down, so the selection is not lost to the order in
    // which the buttons start.
    for (const TVellionRadioBtn* r : Radios())
      if (r->InitialState == vlbsDown && SameTextInvariant(r->VarName, VarName)) return;
    SetVariable(VarName, "");
  }
}

void TVellionRadioBtn::DoClick() {
  // After a release inside, a radio is down, so its caption becomes the group's value before the
  // click action runs.
  if (visual_ == kVisualDown && !VarName.empty()) SetVariable(VarName, DisplayedCaption());
  TVellionButton::DoClick();
}

void TVellionRadioBtn::OnVarChanged(const AnsiString& bracketName, const AnsiString& value) {
  TVellionButton::OnVarChanged(bracketName, value);
  if (VarName.empty()) return;
  if (SameTextInvariant(bracketName, VarName)) {
    // Each button of the group shows down when its displayed caption matches the new value by
    // SameTextInvariant, and up otherwise.
    SetVisualState(SameTextInvariant(DisplayedCaption(), value) ? kVisualDown : kVisualUp);
    return;
  }
  // Only the down button, whose caption uses the changed variable, pushes a new caption to the
  // group; past kMaxRadioDepth nested writes it stops.
  if (visual_ != kVisualDown || !TextUsesVariable(Txt, bracketName) || gRadioDepth >= kMaxRadioDepth) return;
  // The caption of the chosen button changed: the group's value follows.
  const AnsiString caption = DisplayedCaption();
  // Nothing is written when the group's variable already expands to the caption, which ends a loop
  // once values settle.
  if (ExpandReference(VarName) == caption) return;
  // SetVariable can re-enter OnVarChanged of other radio buttons, so the depth counter surrounds
  // it.
  ++gRadioDepth;
  SetVariable(VarName, caption);
  --gRadioDepth;
}

void TVellionRadioBtn::MouseInsideChanged() {
  if (Themed()) update();
}

VL_OBJECT_CLASS(TVellionCheckBox);
VL_OBJECT_CLASS(TVellionRadioBtn);

}  // namespace vl
