// The object base: the keys every object reads, the line and fill state,
// mouse enter and leave, hints, actions and the plain rectangle drawing.
#include "objects/VellionObj.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "actions/Interpreter.h"
#include "actions/Vars.h"
#include "images/Palette.h"
#include "images/PictureCache.h"
#include "objects/ObjAccessible.h"
#include "objects/PageObjects.h"
#include "platform/Cursors.h"
#include "platform/FontMap.h"
#include "runtime/Package.h"
#include "runtime/Session.h"

namespace vl {

namespace {
// The run's switches of the objects: events held back (until the window's
// first paint) and keyboard access.
struct ObjectSwitches {
  // Starts true, so RunObjectAction and event() drop every object action until
  // SetObjectEventsSuppressed(false) is called; the page objects' sequence does that at the
  // window's first paint.
  bool suppressed = true;
  // Starts off, so UpdateKeyboardStop and keyPressEvent add no tab stops or activation keys until
  // SetKeyboardAccess(true).
  bool keyboardAccess = false;
};
// Both switches are a part of the current session, so each session keeps its own pair;
// CarryObjectSwitches hands them from one session to the next.
ObjectSwitches& Switches() { return TheSession().Part<ObjectSwitches>(); }
}  // namespace

bool ObjectEventsSuppressed() { return Switches().suppressed; }
void SetObjectEventsSuppressed(bool on) { Switches().suppressed = on; }
bool KeyboardAccess() { return Switches().keyboardAccess; }
void SetKeyboardAccess(bool on) { Switches().keyboardAccess = on; }
// Moves the part itself, so the held-back state and keyboard access carry over to the other
// session.
void CarryObjectSwitches(Session& from, Session& to) { from.MovePartTo<ObjectSwitches>(to); }

// Climbs past the object ancestors to the first widget that is not an object (the page layer) and
// tests whether the object's rectangle, mapped there, overlaps it; with no such ancestor the
// answer is true. Example: width 100 at layer x -200 gives no overlap, so no tab stop.
bool InsidePageLayer(const QWidget* obj) {
  QWidget* layer = obj->parentWidget();
  while (layer && dynamic_cast<TVellionObj*>(layer)) layer = layer->parentWidget();
  return !layer || QRect(obj->mapTo(layer, QPoint(0, 0)), obj->size()).intersects(layer->rect());
}

// Return, Enter or Space count; Shift is allowed, but Ctrl or Alt held with them turns them off.
bool IsActivationKey(const QKeyEvent* e) {
  const int k = e->key();
  return (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space) &&
         !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

// The low byte of the RGB value is taken as red: 0x0000FF gives pure red. With a palette display
// the colour is first snapped to the nearest palette entry.
QColor DisplayColor(TColor c) {
  TColor rgb = ColorToRgb(c);
  if (PaletteDisplay()) rgb = NearestPaletteColor(rgb);
  return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>((rgb >> 16) & 0xFF));
}

// Smooth rendering is used only when the display has more than 256 colours.
bool UseSmoothRenderer() { return Globals().displayColorCount > 256; }

// Trims the name and expands bracketed variables, then trims again. A name starting with
// kEmbeddedPrefix, compared without case over the prefix's length less its terminating zero, is
// mapped by the package. One leading '!' is dropped last.
AnsiString ResolveObjectFileName(std::string_view name) {
  AnsiString s(TrimView(name));
  if (s.find('[') != AnsiString::npos) s = AnsiString(TrimView(ExpandVariables(s)));
  if (s.size() >= sizeof(kEmbeddedPrefix) - 1 &&
      SameTextInvariant(std::string_view(s).substr(0, sizeof(kEmbeddedPrefix) - 1), kEmbeddedPrefix))
    s = ThePackage().MapEmbeddedName(s);
  if (!s.empty() && s[0] == '!') s.erase(0, 1);
  return s;
}

// ---------------------------------------------------------------------------

TVellionObj::TVellionObj(QWidget* owner, int objType) : QWidget(owner), objType_(objType) {
  // Light widgets: what lies behind shows through wherever the object does
  // not paint, and clicks go to the object on top.
  setAttribute(Qt::WA_NoSystemBackground);
  // No focus by default; UpdateKeyboardStop later gives StrongFocus to interactive objects when
  // keyboard access is on.
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(false);
  InstallObjectAccessibility();
}

// Keyboard activation runs the click action just as a left click released on the object would.
void TVellionObj::KeyboardActivate() { RunObjectAction(ClickAction, evClick, 0); }

// The base order is click, right click, enter, exit; subclasses call this first and append their
// own, as the drag object does with DropAction.
void TVellionObj::ActionTexts(std::vector<const AnsiString*>& out) const {
  out.insert(out.end(), {&ClickAction, &RClickAction, &EnterAction, &ExitAction});
}

void TVellionDragObj::ActionTexts(std::vector<const AnsiString*>& out) const {
  TVellionObj::ActionTexts(out);
  out.push_back(&DropAction);
}

// An interactive object inside its page layer becomes a StrongFocus stop. Focus is taken away only
// from an object that has StrongFocus and no focus proxy, so a policy a subclass set otherwise
// stays.
void TVellionObj::UpdateKeyboardStop() {
  if (!KeyboardAccess()) return;
  const bool stop = KeyboardInteractive() && InsidePageLayer(this);
  if (stop && !(focusPolicy() & Qt::TabFocus)) setFocusPolicy(Qt::StrongFocus);
  if (!stop && focusPolicy() == Qt::StrongFocus && !focusProxy()) {
    setFocusPolicy(Qt::NoFocus);
    if (hasFocus()) clearFocus();
  }
}

// Activation is consumed only with keyboard access on, the object enabled and interactive, and no
// auto-repeat, so holding Space fires once; every other key goes on to QWidget.
void TVellionObj::keyPressEvent(QKeyEvent* e) {
  if (KeyboardAccess() && EnabledState && !e->isAutoRepeat() && IsActivationKey(e) && KeyboardInteractive()) {
    e->accept();
    KeyboardActivate();
    return;
  }
  QWidget::keyPressEvent(e);
}

// Leaves every watcher list, so a later variable change never reaches a destroyed object.
TVellionObj::~TVellionObj() { TheObjects().Forget(this); }

void TVellionObj::SetName(std::string_view name) {
  name_ = AnsiString(name);
  setObjectName(AnsiToQString(name_));
}

// Only the four low style bits reach the font.
QFont TVellionObj::ObjectFont() const { return MakeFont(FontName, FontSize, FontStyle & 15); }

// Disabling clears mouseInside_, so no exit action follows the disabled period; after re-enabling,
// the next entry runs EnterAction again.
void TVellionObj::SetEnabledState(bool on) {
  EnabledState = on;
  setEnabled(on);
  if (!on) mouseInside_ = false;
}

void TVellionObj::SetVisibleState(bool on) {
  VisibleState = on;
  setVisible(on);
}

// Width is clamped to 0..1000; LineChanged lets subclasses react after the repaint is queued.
void TVellionObj::SetLineWidth(int width) {
  lineWidth_ = Clamp(width, 0, 1000);
  update();
  LineChanged();
}

// Clamped into one byte; transparency is recomputed before the repaint so the new pattern paints
// correctly.
void TVellionObj::SetFillPattern(int pattern) {
  fillPattern_ = static_cast<uint8_t>(Clamp(pattern, 0, 255));
  UpdateTransparency();
  update();
  FillChanged();
}

void TVellionObj::SetTransparent(bool on) {
  transparent_ = on;
  UpdateTransparency();
  update();
  FillChanged();
}

// From here on UpdateTransparency leaves isTransparent_ alone, whatever pattern or fill mode is
// set later.
void TVellionObj::SetFixedTransparency(bool transparent) {
  fixedTransparency_ = true;
  isTransparent_ = transparent;
}

// Pattern 1 is always transparent and pattern 0 never; any other pattern follows the fill mode, so
// pattern 3 with transparent_ set is transparent.
void TVellionObj::UpdateTransparency() {
  if (fixedTransparency_) return;
  isTransparent_ = fillPattern_ == 1 || (fillPattern_ != 0 && transparent_);
}

// Painting goes through the virtual PaintShape, whose default is DrawShape.
void TVellionObj::paintEvent(QPaintEvent*) {
  QPainter p(this);
  PaintShape(p);
}

void TVellionObj::PaintShape(QPainter& p) { DrawShape(p); }

void TVellionObj::DrawShape(QPainter& p) {
  // The plain look of an object without a drawing of its own: its fill
  // colour, framed when it has an outline.
  const QRect r = rect();
  // Pattern 1 leaves the background unpainted, so whatever lies behind shows.
  if (fillPattern_ != 1) p.fillRect(r, DisplayColor(FillColor));
  if (lineWidth_ > 0 && LineStyle != vlpsClear) {
    QPen pen(DisplayColor(LineColor));
    pen.setWidth(lineWidth_);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The outline is inset by half the pen to stay inside the widget: width 3 gives half 1 plus 1
    // more on the right and bottom, adjusted(1,1,-2,-2); width 4 gives adjusted(2,2,-2,-2).
    const int half = lineWidth_ / 2;
    p.drawRect(r.adjusted(half, half, -half - (lineWidth_ % 2 ? 1 : 0), -half - (lineWidth_ % 2 ? 1 : 0)));
  }
}

// Renders the object with its children at (x, y) of the painter's device.
void TVellionObj::PaintTo(QPainter& p, int x, int y) {
  QWidget::RenderFlags flags = QWidget::DrawChildren;
  render(&p, QPoint(x, y), QRegion(), flags);
}

// Applies one record key and returns false for a key the base does not know, so subclasses try
// their own keys first and pass the rest down. X and Y add the area offset from ctx before
// clamping; Visible and Enabled only store the flags here.
bool TVellionObj::ApplyKey(const TObjectKey& key, const TObjectReadContext& ctx) {
  const int n = key.number;
  switch (key.id) {
    case TPubKey::ObjectType: return true;
    case TPubKey::Name: SetName(key.raw); return true;
    case TPubKey::Visible: VisibleState = key.flag; return true;
    case TPubKey::X:
      move(Clamp(n + ctx.offset.x(), -kMaxObjectCoordinate, kMaxObjectCoordinate), y());
      return true;
    case TPubKey::Y:
      move(x(), Clamp(n + ctx.offset.y(), -kMaxObjectCoordinate, kMaxObjectCoordinate));
      return true;
    case TPubKey::W: resize(Clamp(n, 0, kMaxObjectExtent), height()); return true;
    case TPubKey::H: resize(width(), Clamp(n, 0, kMaxObjectExtent)); return true;
    case TPubKey::LineColor: LineColor = static_cast<TColor>(n); return true;
    case TPubKey::LineWidth: SetLineWidth(n); return true;
    case TPubKey::LineStyle:
      // A style outside 0..7 keeps the previous one.
      if (n >= 0 && n <= 7) LineStyle = static_cast<TVellionPenStyle>(n);
      return true;
    case TPubKey::FillColor: FillColor = static_cast<TColor>(n); return true;
    case TPubKey::FillPattern: SetFillPattern(n); return true;
    case TPubKey::FillMode: SetTransparent(key.flag); return true;
    case TPubKey::Enabled: EnabledState = key.flag; return true;
    case TPubKey::TabOrder: TabOrder = n & 0xFFFF; return true;
    // Any anchor outside 0..5 becomes 0.
    case TPubKey::Anchor: Anchor = (n >= 0 && n <= 5) ? n : 0; return true;
    case TPubKey::TextColor: FontColor = static_cast<TColor>(n); return true;
    case TPubKey::Font: FontName = AnsiString(key.raw); return true;
    case TPubKey::FontSize: FontSize = n; return true;
    case TPubKey::FontStyle: FontStyle = n & 15; return true;
    case TPubKey::FontCharset: FontCharset = n; return true;
    case TPubKey::Hint: Hint = TextValue(key); return true;
    case TPubKey::Key: HotKey = n & 0xFFFF; return true;
    case TPubKey::ObjAction: ClickAction = key.Action(); return true;
    case TPubKey::ObjRAction: RClickAction = key.Action(); return true;
    case TPubKey::ObjEnterAction: EnterAction = key.Action(); return true;
    case TPubKey::ObjExitAction: ExitAction = key.Action(); return true;
    default: return false;
  }
}

// The default reaction to a watched variable is a repaint.
void TVellionObj::OnVarChanged(const AnsiString&, const AnsiString&) { update(); }

// inParent is in the parent's coordinates; translating by -pos() gives the object's own.
void TVellionObj::OnRegionShown(const QRect& inParent) {
  // Only the part over this object is drawn again (the inner controls of
  // lists, combos and edit fields with it, as they lie inside).
  const QRect part = inParent.intersected(geometry());
  if (!part.isEmpty() && isVisible()) update(part.translated(-pos()));
}

// Hot key 0 means none; visibility is checked only up to the parent, and a disabled object
// refuses.
bool TVellionObj::OfferHotKey(int key) {
  if (HotKey == 0 || key != HotKey || !isVisibleTo(parentWidget()) || !EnabledState) return false;
  DoClick();
  return true;
}

// Objects without items refuse, with a message naming the object.
bool TVellionObj::SelectText(const AnsiString&, AnsiString& error) {
  error = "object \"" + name_ + "\" has no items to select";
  return false;
}

// Empty texts and held-back events do nothing. With kFlagSuspended the action runs at once with
// the object's type and name; otherwise it is posted to this object and returns through event().
void TVellionObj::RunObjectAction(const AnsiString& text, uint8_t code, uint8_t flags) {
  if (text.empty() || ObjectEventsSuppressed()) return;
  if (flags & kFlagSuspended)
    RunAction(text, flags, code, objType_, name_);
  else
    PostAction(this, text, code, flags);
}

// A stack pairs each ']' with the latest '[': "[A[B]]" watches "[B]" and then "[A[B]]". A ']' with
// nothing open is skipped, and a '[' never closed watches nothing.
void TVellionObj::WatchVariablesIn(std::string_view text) {
  // Every bracketed name, outermost and nested alike.
  std::vector<size_t> open;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '[') {
      open.push_back(i);
    } else if (text[i] == ']' && !open.empty()) {
      const size_t start = open.back();
      open.pop_back();
      WatchVariable(text.substr(start, i - start + 1));
    }
  }
}

// Uppercases and wraps when the first character is not '[': "score" becomes "[SCORE]".
void TVellionObj::WatchVariable(std::string_view bracketName) {
  if (bracketName.empty()) return;
  AnsiString name = AnsiUpper(bracketName);
  if (name.front() != '[') name = "[" + name + "]";
  TheObjects().Watch(this, name);
}

// Only the text is uppercased, so bracketName must already be uppercase, as WatchVariable stores
// it; the match is a plain substring search.
bool TVellionObj::TextUsesVariable(std::string_view text, std::string_view bracketName) {
  if (bracketName.empty() || text.size() < bracketName.size()) return false;
  const AnsiString upper = AnsiUpper(text);
  return upper.find(bracketName) != AnsiString::npos;
}

// Slot 0 gives the text cursor; every other slot comes from CursorForSlot.
QCursor ObjectCursor(int slot) {
  if (slot == 0) return Qt::IBeamCursor;
  return CursorForSlot(slot);
}

void TVellionObj::ApplyCursor() { setCursor(ObjectCursor(CursorSlot())); }

// mouseInside_ pairs entries with exits: a second entry without an exit runs nothing. Both run at
// once, not posted.
void TVellionObj::MouseEntered() {
  if (mouseInside_ || !EnabledState) return;
  mouseInside_ = true;
  RunObjectAction(EnterAction, evMouseEnter, kFlagSuspended);
}

void TVellionObj::MouseLeft() {
  if (!mouseInside_ || !EnabledState) return;
  mouseInside_ = false;
  RunObjectAction(ExitAction, evMouseLeave, kFlagSuspended);
}

void TVellionObj::enterEvent(QEnterEvent* e) {
  QWidget::enterEvent(e);
  MouseEntered();
}

void TVellionObj::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  MouseLeft();
}

// Runs only when runClickOnRelease_ is set and the release lands inside the object, so dragging
// out and releasing cancels; buttons other than left and right run nothing.
void TVellionObj::mouseReleaseEvent(QMouseEvent* e) {
  QWidget::mouseReleaseEvent(e);
  if (!runClickOnRelease_ || !rect().contains(e->position().toPoint())) return;
  if (e->button() == Qt::LeftButton)
    RunObjectAction(ClickAction, evClick, 0);
  else if (e->button() == Qt::RightButton)
    RunObjectAction(RClickAction, evRClick, 0);
}

// Action requests are always consumed, even while held back, so they never reach QWidget. A hint
// with '[' is expanded each time it shows; an empty hint shows no tooltip.
bool TVellionObj::event(QEvent* e) {
  if (e->type() == TActionRequestEvent::EventType()) {
    if (!ObjectEventsSuppressed()) HandleActionRequest(e, objType_, name_);
    return true;
  }
  if (e->type() == QEvent::ToolTip) {
    if (Hint.empty()) {
      e->ignore();
      return true;
    }
    const AnsiString text = Hint.find('[') != AnsiString::npos ? ExpandVariables(Hint) : Hint;
    QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), AnsiToQString(text), this);
    return true;
  }
  return QWidget::event(e);
}

// ---------------------------------------------------------------------------

std::vector<TVellionObj*> TVellionRepositor::ChildObjects() const {
  // Only direct children that are objects, in children() order.
  std::vector<TVellionObj*> out;
  for (QObject* c : children())
    if (auto* o = dynamic_cast<TVellionObj*>(c)) out.push_back(o);
  return out;
}

// The state passes to every child object, and through virtual calls on down nested holders.
void TVellionRepositor::SetEnabledState(bool on) {
  TVellionObj::SetEnabledState(on);
  for (TVellionObj* c : ChildObjects()) c->SetEnabledState(on);
}

// Passes a notification to each direct child object; nested holders forward it further themselves.
#define VL_FORWARD(Method, ...)                          \
  for (TVellionObj* c : ChildObjects()) c->Method(__VA_ARGS__)

void TVellionRepositor::OnStart(const TObjectStart& how) { VL_FORWARD(OnStart, how); }
void TVellionRepositor::OnModalState(bool ended) { VL_FORWARD(OnModalState, ended); }
void TVellionRepositor::OnPageLeave() { VL_FORWARD(OnPageLeave); }
void TVellionRepositor::OnPageEnter() { VL_FORWARD(OnPageEnter); }
void TVellionRepositor::OnPageShown() { VL_FORWARD(OnPageShown); }
void TVellionRepositor::OnRelayout() { VL_FORWARD(OnRelayout); }
// Children lie in this holder's coordinates, so the region is translated by -pos() before it is
// passed on.
void TVellionRepositor::OnRegionShown(const QRect& inParent) {
  TVellionObj::OnRegionShown(inParent);
  const QRect mine = inParent.translated(-pos());
  VL_FORWARD(OnRegionShown, mine);
}
void TVellionRepositor::OnShutdown() { VL_FORWARD(OnShutdown); }
// The holder's own children are docked before they hear of the size change.
void TVellionRepositor::OnParentSized() {
  AlignChildren();
  VL_FORWARD(OnParentSized);
}
#undef VL_FORWARD

// A hidden or disabled holder offers no key to its children; the first child that takes it wins.
bool TVellionRepositor::OfferHotKey(int key) {
  if (!isVisibleTo(parentWidget()) || !EnabledState) return false;
  for (TVellionObj* c : ChildObjects())
    if (c->OfferHotKey(key)) return true;
  return false;
}

void TVellionRepositor::AlignChildren() { AlignObjectsIn(this, ChildArea(), nullptr); }

// While Reading() is true no docking happens; after it, children are docked and then told the
// holder was sized.
void TVellionRepositor::resizeEvent(QResizeEvent* e) {
  TVellionObj::resizeEvent(e);
  if (Reading()) return;
  AlignChildren();
  for (TVellionObj* c : ChildObjects()) c->OnParentSized();
}

// ---------------------------------------------------------------------------

bool TVellionDragObj::ApplyKey(const TObjectKey& key, const TObjectReadContext& ctx) {
  switch (key.id) {
    case TPubKey::DragMode: DragMode = key.number & 0xFF; return true;
    case TPubKey::DropAction: DropAction = key.Action(); return true;
    case TPubKey::DropTarget: DropTargets = AnsiString(key.raw); return true;
    default: return TVellionObj::ApplyKey(key, ctx);
  }
}

}  // namespace vl
