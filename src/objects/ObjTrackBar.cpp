// The track bar: geometry, drawing, the mouse, and the variable that follows
// its value.
#include "objects/ObjTrackBar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "actions/Interpreter.h"
#include "actions/Vars.h"
#include "images/PictureCache.h"
#include "objects/ObjAccessible.h"
#include "objects/PageObjects.h"

namespace vl {

namespace {
// Limits beyond this could overflow the reader's fix-ups (a bound plus one).
constexpr int kLimit = 1000000000;
}  // namespace

// Both limits and the value start from the header's defaults (0, 100 and 0). The press, move and
// release handlers below drive the value themselves.
TVellionTrackBar::TVellionTrackBar(QWidget* owner, int objType) : TVellionObj(owner, objType) {
  // Always painted whole: it draws its own background.
  SetFixedTransparency(false);
  runClickOnRelease_ = false;
}

// Each limit is clamped to ±kLimit. When one limit crosses the other, the other is pushed one past
// it: with a maximum of 10, Min=50 first clamps the value to 50 and then raises the maximum to 51.
bool TVellionTrackBar::ApplyKey(const TObjectKey& key, const TObjectReadContext& ctx) {
  switch (key.id) {
    case TPubKey::Min:
      SetMinimum(Clamp(key.number, -kLimit, kLimit));
      if (max_ < min_) SetMaximum(min_ + 1);
      return true;
    case TPubKey::Max:
      SetMaximum(Clamp(key.number, -kLimit, kLimit));
      if (max_ < min_) SetMinimum(max_ - 1);
      return true;
    case TPubKey::Align:
      // Only 0 and 1 are taken; any other number leaves the orientation as it was.
      if (key.number == 0 || key.number == 1) Orientation = static_cast<TTrackBarOrientation>(key.number);
      return true;
    // ThumbSize and TrackSize each set both sides, since SetThumbHeight and SetTrackWidth write
    // width and height together.
    case TPubKey::ThumbSize: SetThumbHeight(Clamp(key.number, 0, kMaxObjectExtent)); return true;
    case TPubKey::TrackSize: SetTrackWidth(Clamp(key.number, 0, kMaxObjectExtent)); return true;
    case TPubKey::ThumbImage: ThumbImageFile = AnsiString(key.raw); return true;
    case TPubKey::TrackImage: TrackImageFile = AnsiString(key.raw); return true;
    case TPubKey::ThumbTransColor: ThumbTransColor = static_cast<TColor>(key.number); return true;
    case TPubKey::TrackTransColor: TrackTransColor = static_cast<TColor>(key.number); return true;
    case TPubKey::InitState: InitialValue = key.number; return true;
    // A blank or whitespace-only name clears the binding, so no variable is watched or written.
    case TPubKey::VarName: VarName = TrimView(key.raw).empty() ? AnsiString() : NormalizeVarName(key.raw); return true;
    case TPubKey::ObjAction: ChangeAction = key.Action(); return true;
    // Declared as a number, but the text is the action.
    case TPubKey::ChangingAction: ChangingAction = TextValue(key); return true;
    default: return TVellionObj::ApplyKey(key, ctx);
  }
}

// Answers false for a blank name, a picture the cache cannot describe, or a zero or negative
// dimension; `size` is written only on success.
bool TVellionTrackBar::PictureSize(const AnsiString& file, QSize& size) const {
  if (TrimView(file).empty()) return false;
  TPictureInfo info;
  if (!ThePictureCache().GetPictureInfo(ResolveObjectFileName(file), info) || info.width <= 0 || info.height <= 0)
    return false;
  size = QSize(info.width, info.height);
  return true;
}

// Runs after all keys are read, so a readable picture's own size overrides the ThumbSize and
// TrackSize numbers.
void TVellionTrackBar::Loaded() {
  if (!VarName.empty()) WatchVariable(VarName);
  QSize s;
  if (PictureSize(ThumbImageFile, s)) {
    ThumbWidth = s.width();
    ThumbHeight = s.height();
  }
  if (PictureSize(TrackImageFile, s)) {
    TrackWidth = s.width();
    TrackHeight = s.height();
  }
}

// Re-clamps the current value against the new limit. It stays silent while the object is being
// read, so loading runs no changed notification.
void TVellionTrackBar::SetMinimum(int v) {
  min_ = v;
  SetValue(value_, Reading());
  update();
}

void TVellionTrackBar::SetMaximum(int v) {
  max_ = v;
  SetValue(value_, Reading());
  update();
}

// Example with limits 0..100: 150 becomes 100. With limits crossed, 10..5, 7 becomes min(7,5)=5
// and then max(5,10)=10. While dragging, the move handler repaints and the release runs Changed
// instead.
void TVellionTrackBar::SetValue(int v, bool silent) {
  // Minimum wins over a maximum below it, as the limits are read.
  v = std::max(std::min(v, max_), min_);
  // An unchanged value returns before the reader is told, so repeats cost nothing.
  if (v == value_) return;
  value_ = v;
  NotifyReaderValue(this, value_);
  if (silent || dragging_) return;
  update();
  Changed();
}

void TVellionTrackBar::keyPressEvent(QKeyEvent* e) {
  // With keyboard access the arrows move the thumb a step, Page Up and
  // Page Down a tenth of the range, Home and End to the ends.
  if (!KeyboardAccess() || !EnabledState || (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
    return TVellionObj::keyPressEvent(e);
  // A tenth of the range, never below one: 0..100 gives 10, while 0..5 gives max(1,0)=1.
  const int page = std::max(1, (max_ - min_) / 10);
  int v = value_;
  switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down: v -= 1; break;
    case Qt::Key_Right:
    case Qt::Key_Up: v += 1; break;
    case Qt::Key_PageDown: v -= page; break;
    case Qt::Key_PageUp: v += page; break;
    case Qt::Key_Home: v = min_; break;
    case Qt::Key_End: v = max_; break;
    default: return TVellionObj::keyPressEvent(e);
  }
  e->accept();
  // SetValue clamps, so Home at the minimum or Up at the maximum changes nothing and runs no
  // action.
  SetValue(v);
}

// The variable follows every drag step, even when events are suppressed. busy_ stops the changing
// action from re-entering itself if it moves the bar again.
void TVellionTrackBar::Changing() {
  if (!VarName.empty()) SetVariable(VarName, std::to_string(value_));
  if (busy_ || ObjectEventsSuppressed()) return;
  busy_ = true;
  RunObjectAction(ChangingAction, evTrackChanging, kFlagSuspended | 1);
  busy_ = false;
}

// When OnChange is set it replaces both the variable write and the changed action.
void TVellionTrackBar::Changed() {
  if (OnChange) {
    OnChange();
    return;
  }
  if (!VarName.empty()) SetVariable(VarName, std::to_string(value_));
  RunObjectAction(ChangeAction, evTrackChanged, 0);
}

// The start value is set silently, then painted and written to the variable by hand, so starting
// runs no changed action.
void TVellionTrackBar::OnStart(const TObjectStart&) {
  SetValue(InitialValue, true);
  update();
  if (!VarName.empty()) SetVariable(VarName, std::to_string(value_));
}

// Ignored while dragging, so an outside write cannot yank the thumb from under the mouse. Text
// that is not a strict integer is ignored. The update is silent, so writing the bound variable
// does not run the changed action again.
void TVellionTrackBar::OnVarChanged(const AnsiString& bracketName, const AnsiString& value) {
  if (dragging_ || VarName.empty() || !SameTextAnsi(VarName, bracketName)) return;
  int32_t v = 0;
  if (!StrToIntStrict(TrimView(value), v)) return;
  const int before = value_;
  SetValue(v, true);
  if (value_ != before) update();
}

// The number is checked before visibility, so bad text reports the parse error first. The
// non-silent SetValue runs Changed when the value moves.
bool TVellionTrackBar::SelectText(const AnsiString& text, AnsiString& error) {
  int32_t v = 0;
  if (!StrToIntStrict(TrimView(text), v)) {
    error = "object \"" + name_ + "\" takes a number, not \"" + text + "\"";
    return false;
  }
  if (!isVisible() || !EnabledState) {
    error = "object \"" + name_ + "\" is hidden or disabled";
    return false;
  }
  SetValue(v);
  return true;
}

// ---------------------------------------------------------------------------
// Geometry and drawing

namespace {
// Guards the division when both limits are equal: the range reads as 1, so the thumb sits at the
// start.
double Span(int lo, int hi) { return hi == lo ? 1.0 : static_cast<double>(hi) - lo; }
}  // namespace

QRect TVellionTrackBar::TrackRect() const {
  if (Orientation == slHoriz) return QRect(0, (height() - TrackHeight) / 2, width(), TrackHeight);
  return QRect((width() - TrackWidth) / 2, 0, TrackWidth, height());
}

// Horizontal example: limits 0..100, value 25, width 110, thumb 10 gives left = lround(0.25*100) =
// 25. Vertical values grow upward: height 110 gives bottom = 110-25 = 85, and the thumb spans
// 75..85.
QRect TVellionTrackBar::ThumbRect() const {
  const double frac = (static_cast<double>(value_) - min_) / Span(min_, max_);
  if (Orientation == slHoriz) {
    const int left = static_cast<int>(std::lround(frac * (width() - ThumbWidth)));
    return QRect(left, 0, ThumbWidth, height());
  }
  const int bottom = height() - static_cast<int>(std::lround(frac * (height() - ThumbHeight)));
  return QRect(0, bottom - ThumbHeight, width(), ThumbHeight);
}

// The fetched picture is unpinned whether StretchDraw returns or throws; the exception is then
// passed on.
void TVellionTrackBar::DrawPicture(QPainter& p, const AnsiString& file, const QRect& r) const {
  TCachedPicture pic = ThePictureCache().GetPicture(ResolveObjectFileName(file), true);
  if (!pic) return;
  try {
    pic.picture->StretchDraw(p, false, 255, r);
  } catch (...) {
    ThePictureCache().Unpin(pic.picture);
    throw;
  }
  ThePictureCache().Unpin(pic.picture);
}

// Drawn back to front: fill, track, thumb, then the veil. A picture replaces the drawn groove or
// thumb only when PictureSize finds it readable with a positive size.
void TVellionTrackBar::DrawShape(QPainter& p) {
  p.fillRect(rect(), DisplayColor(FillColor));
  const QRect track = TrackRect();
  const QRect thumb = ThumbRect();
  const QColor face = DisplayColor(kButtonFaceColor);
  const QColor light = DisplayColor(0xFF000014);   // 3D highlight
  const QColor shadow = DisplayColor(0xFF000010);  // button shadow
  const QColor dark = DisplayColor(0xFF000015);    // 3D dark shadow
  QSize dummy;
  if (PictureSize(TrackImageFile, dummy)) {
    DrawPicture(p, TrackImageFile, track);
  } else if (track.width() > 0 && track.height() > 0) {
    // A sunken groove.
    p.fillRect(track, face);
    p.setPen(shadow);
    p.drawLine(track.topLeft(), track.topRight());
    p.drawLine(track.topLeft(), track.bottomLeft());
    p.setPen(light);
    p.drawLine(track.bottomLeft(), track.bottomRight());
    p.drawLine(track.topRight(), track.bottomRight());
  }
  if (PictureSize(ThumbImageFile, dummy)) {
    DrawPicture(p, ThumbImageFile, thumb);
  } else if (thumb.width() > 0 && thumb.height() > 0) {
    // A raised thumb.
    p.fillRect(thumb, face);
    p.setPen(light);
    p.drawLine(thumb.topLeft(), thumb.topRight());
    p.drawLine(thumb.topLeft(), thumb.bottomLeft());
    p.setPen(dark);
    p.drawLine(thumb.bottomLeft(), thumb.bottomRight());
    p.drawLine(thumb.topRight(), thumb.bottomRight());
    p.setPen(shadow);
    p.drawLine(thumb.bottomLeft() + QPoint(1, -1), thumb.bottomRight() + QPoint(-1, -1));
    p.drawLine(thumb.topRight() + QPoint(-1, 1), thumb.bottomRight() + QPoint(-1, -1));
  }
  if (!EnabledState) {
    // The disabled veil: the bar shows through a wash of its fill.
    QColor veil = DisplayColor(FillColor);
    veil.setAlpha(128);
    p.fillRect(rect(), veil);
  }
}

// ---------------------------------------------------------------------------
// The mouse

void TVellionTrackBar::mousePressEvent(QMouseEvent* e) {
  // The base handler runs first. A press on the thumb starts a drag and keeps the grab offset, so
  // the thumb does not jump under the cursor. A press elsewhere steps one toward the click;
  // vertically, below the thumb means a larger y and a smaller value.
  TVellionObj::mousePressEvent(e);
  if (e->button() != Qt::LeftButton || !EnabledState) return;
  const QPoint pos = e->position().toPoint();
  const QRect thumb = ThumbRect();
  if (thumb.contains(pos)) {
    dragging_ = true;
    pressValue_ = value_;
    grabOffset_ = Orientation == slHoriz ? pos.x() - thumb.left() : pos.y() - thumb.top();
    return;
  }
  if (Orientation == slHoriz)
    SetValue(pos.x() < thumb.left() ? value_ - 1 : value_ + 1);
  else
    SetValue(pos.y() > thumb.bottom() ? value_ - 1 : value_ + 1);
}

// Horizontal example: width 110, thumb 10, range 0..100 and x-offset 50 give lround(50/100*100)+0
// = 50. The max(1,…) keeps the divisor positive when the thumb fills the bar.
void TVellionTrackBar::mouseMoveEvent(QMouseEvent* e) {
  TVellionObj::mouseMoveEvent(e);
  if (!dragging_) return;
  const QPoint pos = e->position().toPoint();
  const double range = Span(min_, max_);
  long v = 0;
  if (Orientation == slHoriz)
    v = std::lround((pos.x() - grabOffset_) / static_cast<double>(std::max(1, width() - ThumbWidth)) * range) + min_;
  else
    v = max_ - std::lround((pos.y() - grabOffset_) / static_cast<double>(std::max(1, height() - ThumbHeight)) * range);
  // Computed in long and clamped before narrowing to int.
  const int clamped = static_cast<int>(std::max<long>(std::min<long>(v, max_), min_));
  if (clamped == value_) return;
  // value_ is written directly rather than through SetValue, so no reader notification or Changed
  // runs per step; Changing runs instead.
  value_ = clamped;
  update();
  Changing();
}

void TVellionTrackBar::mouseReleaseEvent(QMouseEvent* e) {
  TVellionObj::mouseReleaseEvent(e);
  if (e->button() != Qt::LeftButton || !dragging_) return;
  dragging_ = false;
  // Changed runs only when the drop differs from the value at the press, so a drag that returns to
  // its start runs nothing.
  if (value_ != pressValue_) Changed();
}

VL_OBJECT_CLASS(TVellionTrackBar);

}  // namespace vl
