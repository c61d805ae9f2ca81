// The picture object: layouts, zoom, transparency and opacity, the scroll
// box and panning.
#include "objects/ObjPicture.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "images/Decoders.h"
#include "images/PictureCache.h"
#include "objects/PageObjects.h"
#include "objects/ShapePaint.h"

namespace vl {

namespace {

// Zoom factors above this (a thousand times) are taken as this: a picture
// that large is beyond any screen, and the sizes must stay within integers.
constexpr int kMaxZoomFactor = 100000;

// Zero, negative and NaN give 0 (the !(v > 0) test catches NaN), and results are capped at 2^24;
// e.g. 1000 px at zoom 250 gives 2500.
int RoundSide(double v) {
  if (!(v > 0)) return 0;
  return static_cast<int>(std::min(std::lround(v), static_cast<long>(1) << 24));
}

// Judged from the text after the last dot, ignoring case: "map.wmf" gives ".WMF", true; a name
// without a dot is false.
bool VectorExtension(const AnsiString& name) {
  const size_t dot = name.rfind('.');
  if (dot == AnsiString::npos) return false;
  const AnsiString ext = AnsiUpper(std::string_view(name).substr(dot));
  return ext == ".WMF" || ext == ".EMF";
}

}  // namespace

// The scrolled canvas of a picture with scroll bars: as large as the zoomed
// picture, at least as large as the scroll box's client area. It reports
// the mouse for the picture.
class TVellionPictureBox : public QWidget {
 public:
  // Created without a parent; setWidget in UpdateScrollBox places it in the scroll area, whose
  // deletion removes it. Opaque paint holds because paintEvent fills every pixel it doesn't cover
  // with the picture.
  explicit TVellionPictureBox(TVellionPicture* pic) : QWidget(nullptr), pic_(pic) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QSize z = pic_->ZoomedSize();
    // With no file the picture rectangle is empty, so the fill covers the whole canvas.
    const QRect picRect(QPoint(0, 0), pic_->fileExists_ ? z : QSize(0, 0));
    // The box's shape fills what the picture leaves (a vector picture gets
    // the fill first: it may not cover its own rectangle).
    const QBrush brush = ObjectFillBrush(*pic_);
    if (pic_->vector_) {
      p.fillRect(rect(), brush);
    } else {
      QRegion rest(rect());
      rest -= picRect;
      p.save();
      p.setClipRegion(rest);
      p.fillRect(rect(), brush);
      p.restore();
    }
    // Scale 1 on both axes; DrawPicture sees the scroll box and draws without centring, colour key
    // or opacity.
    pic_->DrawPicture(p, rect(), false, 1.0, 1.0);
  }
  void enterEvent(QEnterEvent* e) override {
    QWidget::enterEvent(e);
    pic_->MouseEntered();
  }
  void leaveEvent(QEvent* e) override {
    QWidget::leaveEvent(e);
    pic_->MouseLeft();
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && pic_->mouseScrollable_) {
      panning_ = true;
      // Global coordinates, because the canvas moves under the mouse as it scrolls, so its local
      // positions would shift.
      last_ = e->globalPosition().toPoint();
    }
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!panning_ || !pic_->scrollBox_) return;
    const QPoint at = e->globalPosition().toPoint();
    QScrollBar* h = pic_->scrollBox_->horizontalScrollBar();
    QScrollBar* v = pic_->scrollBox_->verticalScrollBar();
    const int oldH = h->value(), oldV = v->value();
    // The view moves against the drag: moving the mouse 10 pixels left adds 10 to the scroll
    // value.
    h->setValue(oldH + last_.x() - at.x());
    v->setValue(oldV + last_.y() - at.y());
    // The remembered position follows what the scroll bars accepted.
    last_ += QPoint(oldH - h->value(), oldV - v->value());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    panning_ = false;
    // Panning ends on any release; no action runs when released outside the canvas or while the
    // object is disabled.
    if (!rect().contains(e->position().toPoint()) || !pic_->EnabledState) return;
    if (e->button() == Qt::LeftButton)
      pic_->RunObjectAction(pic_->ClickAction, evClick, 0);
    else if (e->button() == Qt::RightButton)
      pic_->RunObjectAction(pic_->RClickAction, evRClick, 0);
  }

 private:
  // The picture owns the scroll area that holds this canvas, so the pointer stays valid for the
  // canvas's life.
  TVellionPicture* pic_;
  bool panning_ = false;
  QPoint last_;
};

TVellionPicture::TVellionPicture(QWidget* owner, int objType) : TPictureFileObj(owner, objType) {}

TVellionPicture::~TVellionPicture() = default;

bool TVellionPicture::ApplyKey(const TObjectKey& key, const TObjectReadContext& ctx) {
  const int n = key.number;
  switch (key.id) {
    case TPubKey::PictStyle:
      // Out-of-range paint modes are ignored.
      if (n >= pNormal && n <= pAuto) SetPaintMode(n);
      return true;
    case TPubKey::PictTransColor: SetTransColor(static_cast<TColor>(n)); return true;
    case TPubKey::PictMousePan: SetMouseScrollable(key.flag); return true;
    // Clamped into 10..kMaxZoomFactor directly, without the scroll box work of SetZoomFactor.
    case TPubKey::PictZoomFactor: zoom_ = std::clamp(n, 10, kMaxZoomFactor); return true;
    case TPubKey::Centered: Centered = key.flag; return true;
    case TPubKey::Resample: ResampleMode = key.flag; return true;
    case TPubKey::OpacityEx: SetOpacity(n); return true;
    case TPubKey::ScrollBar: SetScrollBars(key.flag); return true;
    default: return TPictureFileObj::ApplyKey(key, ctx);
  }
}

// ---------------------------------------------------------------------------
// Properties

void TVellionPicture::SetImageFile(std::string_view name) {
  // The same name is skipped unless a reload is pending; otherwise the file is only marked, and
  // the next draw calls LoadIfNeeded.
  if (name == imageFile_ && !reloadNeeded_) return;
  TakeFileName(name);
  reloadNeeded_ = true;
  update();
  if (pictureBox_) pictureBox_->update();
}

void TVellionPicture::Reload() {
  reloadNeeded_ = true;
  update();
  if (pictureBox_) pictureBox_->update();
}

void TVellionPicture::SetZoomFactor(int v) {
  if (v == zoom_) return;
  const int old = zoom_;
  // Negative factors count by their size; INT32_MIN, whose size doesn't fit an int, takes the
  // maximum. E.g. -50 gives 50, 5 gives 10.
  zoom_ = std::clamp(v == INT32_MIN ? kMaxZoomFactor : std::abs(v), 10, kMaxZoomFactor);
  // A factor that clamps to the old one changes nothing.
  if (zoom_ == old) return;
  if (!scrollBox_) {
    UpdateScrollBox(false);
    update();
    return;
  }
  QScrollBar* h = scrollBox_->horizontalScrollBar();
  QScrollBar* vb = scrollBox_->verticalScrollBar();
  // Scroll positions scale by the zoom ratio, keeping the same picture point at the top left: 100
  // to 200 with the bar at 150 gives 300; the canvas is resized first, so the new ranges accept
  // the values.
  const double f = static_cast<double>(zoom_) / old;
  const int x = static_cast<int>(std::lround(h->value() * f));
  const int y = static_cast<int>(std::lround(vb->value() * f));
  UpdateScrollBox(false);
  h->setValue(x);
  vb->setValue(y);
  pictureBox_->repaint();
}

void TVellionPicture::SetOpacity(int v) {
  // 0 and below become 1; 255 is fully opaque and needs no blending.
  opacity_ = std::clamp(v, 1, 255);
  update();
}

void TVellionPicture::SetPaintMode(int mode) {
  // Clamped to 0..6; the scroll box is rechecked, since only pNormal keeps one.
  paintMode_ = static_cast<TPicturePaintModes>(std::clamp(mode, 0, 6));
  UpdateScrollBox(false);
  update();
}

void TVellionPicture::SetScrollBars(bool on) {
  scrollBars_ = on;
  // Scroll bars rule out transparency and fill pattern 1; SetTransparent and SetFillPattern refuse
  // them while this is on.
  if (on) {
    SetTransparent(false);
    if (FillPattern() == 1) TVellionObj::SetFillPattern(0);
  }
  UpdateScrollBox(false);
  update();
}

void TVellionPicture::SetMouseScrollable(bool on) {
  mouseScrollable_ = on;
  // Mouse panning keeps the same rule as scroll bars: no transparency, no fill pattern 1.
  if (on) {
    SetTransparent(false);
    if (FillPattern() == 1) TVellionObj::SetFillPattern(0);
  }
  UpdateCursor();
}

void TVellionPicture::SetTransColor(TColor c) {
  transColor_ = c;
  update();
}

void TVellionPicture::SetFillPattern(int pattern) {
  if (pattern == 1 && (scrollBars_ || mouseScrollable_)) return;
  TVellionObj::SetFillPattern(pattern);
  if (pictureBox_) pictureBox_->update();
}

void TVellionPicture::SetTransparent(bool on) {
  if (on && (scrollBars_ || mouseScrollable_)) return;
  TVellionObj::SetTransparent(on);
}

bool TVellionPicture::GetIsTransparent() const {
  // Reports opaque while a scroll box exists or panning is on, whatever the base flag says.
  if (scrollBox_ || mouseScrollable_) return false;
  return TVellionObj::GetIsTransparent();
}

bool TVellionPicture::FileExists() {
  LoadIfNeeded();
  return fileExists_;
}

bool TVellionPicture::HasAlphaMask() {
  LoadIfNeeded();
  return hasAlpha_;
}

int TVellionPicture::ImageWidth() {
  // A missing file keeps the width at 0, so each call then goes through LoadIfNeeded again.
  if (naturalW_ == 0) LoadIfNeeded();
  return naturalW_;
}

int TVellionPicture::ImageHeight() {
  if (naturalH_ == 0) LoadIfNeeded();
  return naturalH_;
}

// ---------------------------------------------------------------------------
// Loading

void TVellionPicture::LoadNow() {
  // Every derived field is reset before the lookup, so a failed lookup leaves a consistent no-file
  // state: not found, 0x0, no alpha.
  reloadNeeded_ = false;
  // loadedName_ is the name as resolved now; OnPageEnter compares it with a fresh resolution.
  loadedName_ = imageFile_.empty() ? AnsiString() : ResolveObjectFileName(imageFile_);
  fileExists_ = false;
  hasAlpha_ = false;
  naturalW_ = naturalH_ = 0;
  if (!loadedName_.empty()) {
    // A file that is there but cannot be read (damaged) counts as missing:
    // the object shows its shape alone rather than a stand-in picture.
    const TCachedPicture pic = ThePictureCache().GetPicture(loadedName_, false);
    if (pic && !pic.picture->BadImage()) {
      fileExists_ = true;
      naturalW_ = pic.picture->ImageWidth();
      naturalH_ = pic.picture->ImageHeight();
      hasAlpha_ = pic.picture->HasAlpha();
    }
  }
  // vector_ depends on the name alone, even when the file is missing.
  vector_ = VectorExtension(loadedName_);
  // A new file starts unpanned, and UpdateScrollBox(true) moves the scroll bars back to 0.
  pan_ = QPoint();
  UpdateScrollBox(true);
  update();
}

void TVellionPicture::OnPageEnter() {
  // Reloads only for a name built from variables, with no reload already pending, when the name
  // now resolves differently from the one loaded.
  if (usesVariables_ && !reloadNeeded_ && ResolveObjectFileName(imageFile_) != loadedName_) LoadNow();
  TVellionObj::OnPageEnter();
}

void TVellionPicture::OnPageShown() {
  // Set before UpdateScrollBox, which does nothing while the page is not shown.
  showing_ = true;
  UpdateScrollBox(false);
  TVellionObj::OnPageShown();
}

void TVellionPicture::OnPageLeave() {
  showing_ = false;
  // The scroll box lives only while the page shows; it is rebuilt at the next OnPageShown.
  FreeScrollBox();
  panning_ = false;
  TVellionObj::OnPageLeave();
}

void TVellionPicture::OnVarChanged(const AnsiString& bracketName, const AnsiString& value) {
  if (FileNameUses(bracketName)) {
    LoadNow();
    if (pictureBox_) pictureBox_->update();
  }
}

// ---------------------------------------------------------------------------
// The scroll box

QSize TVellionPicture::ZoomedSize() const {
  // E.g. 640x480 at zoom 150 gives 960x720.
  const double z = zoom_ / 100.0;
  return QSize(RoundSide(naturalW_ * z), RoundSide(naturalH_ * z));
}

QRect TVellionPicture::PictureArea() const {
  const int lw = LineWidth();
  return rect().adjusted(lw, lw, -lw, -lw);
}

void TVellionPicture::FreeScrollBox() {
  if (!scrollBox_) return;
  // The focus proxy is cleared before the scroll box goes, so focus isn't passed to a deleted
  // widget.
  setFocusProxy(nullptr);
  delete scrollBox_;  // with the picture box
  scrollBox_ = nullptr;
  pictureBox_ = nullptr;
  UpdateCursor();
}

void TVellionPicture::UpdateScrollBox(bool resetPositions) {
  if (!showing_) return;
  // A scroll box exists only for pNormal with scroll bars on; any other setting frees it.
  if (paintMode_ != pNormal || !scrollBars_) {
    FreeScrollBox();
    UpdateCursor();
    return;
  }
  // The ranges need the picture's size.
  LoadIfNeeded();
  if (!scrollBox_) {
    // It covers the whole object, outline included, and paints its background in the fill colour.
    scrollBox_ = new QScrollArea(this);
    scrollBox_->setFrameShape(QFrame::NoFrame);
    // Not resizable: the canvas size is set by hand below.
    scrollBox_->setWidgetResizable(false);
    scrollBox_->setFocusPolicy(Qt::NoFocus);
    QPalette pal = scrollBox_->palette();
    pal.setColor(QPalette::Window, DisplayColor(FillColor));
    scrollBox_->setPalette(pal);
    scrollBox_->setAutoFillBackground(true);
    pictureBox_ = new TVellionPictureBox(this);
    scrollBox_->setWidget(pictureBox_);
    scrollBox_->setGeometry(rect());
    scrollBox_->show();
    // Focus goes to the scroll box; UpdateTabStop decides whether the tab key can reach it.
    setFocusProxy(scrollBox_);
    UpdateTabStop();
  }
  scrollBox_->setGeometry(rect());
  // Only a new load starts at the top left; zoom and resize keep the positions.
  if (resetPositions) {
    scrollBox_->horizontalScrollBar()->setValue(0);
    scrollBox_->verticalScrollBar()->setValue(0);
  }
  // With no file the canvas is just the client area, so there is nothing to scroll.
  const QSize z = fileExists_ ? ZoomedSize() : QSize(0, 0);
  // Twice: the client area shrinks once a scroll bar shows.
  for (int i = 0; i < 2; ++i) {
    const QSize vp = scrollBox_->viewport()->size();
    pictureBox_->resize(std::max(z.width(), vp.width()), std::max(z.height(), vp.height()));
  }
  pictureBox_->update();
  UpdateCursor();
}

void TVellionPicture::OnRelayout() {
  UpdateTabStop();
  TVellionObj::OnRelayout();
}

// A tab stop only with Globals().showMarquee on and the object at least partly inside its page,
// found by walking up past enclosing objects.
void TVellionPicture::UpdateTabStop() {
  if (!scrollBox_) return;
  bool stop = false;
  if (Globals().showMarquee) {
    QWidget* page = parentWidget();
    while (page && dynamic_cast<TVellionObj*>(page)) page = page->parentWidget();
    if (page) stop = QRect(mapTo(page, QPoint(0, 0)), size()).intersects(page->rect());
  }
  scrollBox_->setFocusPolicy(stop ? Qt::StrongFocus : Qt::NoFocus);
}

void TVellionPicture::UpdateCursor() {
  // Panning shows the four-way cursor; with a scroll box the canvas carries the cursor and the
  // object's own is unset.
  QCursor c = mouseScrollable_ ? QCursor(Qt::SizeAllCursor) : ObjectCursor(CursorSlot());
  if (pictureBox_) {
    pictureBox_->setCursor(c);
    unsetCursor();
  } else {
    setCursor(c);
  }
}

// ---------------------------------------------------------------------------
// Drawing

void TVellionPicture::DrawShape(QPainter& p) {
  if (scrollBox_) return;  // the scroll box covers the object
  LoadIfNeeded();
  const QRect r = rect();
  // With a file and a colour key, fill pattern 1 skips the fill entirely.
  const bool noFill = fileExists_ && transColor_ != kNoColorKey && FillPattern() == 1;
  const QBrush brush = ObjectFillBrush(*this);
  if (!noFill && brush.style() != Qt::NoBrush) p.fillRect(r, brush);
  const int w = LineWidth();
  if (w > 0 && LineStyle != vlpsClear) {
    const QColor line = DisplayColor(LineColor);
    // Raised and sunken get a 3D frame; solid, or any line wider than 1 without the smooth
    // renderer, is a filled band; others are stroked, inset by half the width plus half a pixel,
    // so w 3 is inset 1.5.
    if (LineStyle == vlpsRaised || LineStyle == vlpsSunken) {
      Draw3DFrame(p, r, w, line, LineStyle == vlpsRaised, UseSmoothRenderer());
    } else if (LineStyle == vlpsSolid || (w > 1 && !UseSmoothRenderer())) {
      FillFrameBand(p, r, w, line);
    } else {
      p.save();
      QPen pen = OutlinePen(*this, UseSmoothRenderer());
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      const int half = w / 2;
      p.drawRect(QRectF(r).adjusted(half + 0.5, half + 0.5, -half - 0.5, -half - 0.5));
      p.restore();
    }
  }
  // The picture goes inside the outline.
  DrawPicture(p, PictureArea(), false, 1.0, 1.0);
}

void TVellionPicture::DrawPicture(QPainter& p, const QRect& r, bool printing, double sx, double sy) {
  LoadIfNeeded();
  // Nothing is drawn with no file, an empty target or a zero natural size.
  if (!fileExists_ || r.isEmpty() || naturalW_ <= 0 || naturalH_ <= 0) return;
  // Printing leaves out pictures with alpha and any that would need blending.
  if (printing && hasAlpha_) return;
  const bool scroll = scrollBox_ != nullptr;
  // Inside a scroll box the colour key and opacity are both off.
  const bool keyed = !scroll && transColor_ != kNoColorKey;
  const bool blend = opacity_ < 255 && !scroll && UseSmoothRenderer();
  if (printing && blend) return;
  // What Draw is asked for: the alpha channel applies unless scroll bars
  // are in use; a global opacity only when blending.
  int op = blend ? opacity_ : 255;
  if (scroll) op = kOpaqueNoAlpha;

  const double z = zoom_ / 100.0;
  // sx and sy scale for the target; e.g. 200x100 at zoom 50 with scale 1 gives 100x50.
  const QSize zoomed(RoundSide(naturalW_ * sx * z), RoundSide(naturalH_ * sy * z));
  if (zoomed.isEmpty()) return;
  // The centring offset never goes below 0, so a picture larger than R sits at its top left.
  const bool centre = Centered && !scroll;
  auto placed = [&](QSize size) {
    QPoint at = r.topLeft();
    if (centre)
      at += QPoint(std::max(0, r.width() / 2 - size.width() / 2), std::max(0, r.height() / 2 - size.height() / 2));
    // The pan shifts the picture up and left, scaled like the picture.
    at -= QPoint(static_cast<int>(std::lround(pan_.x() * sx)), static_cast<int>(std::lround(pan_.y() * sy)));
    return QRect(at, size);
  };
  // The largest size with the picture's aspect ratio that fits R.
  auto fitted = [&]() {
    int w = naturalW_, h = naturalH_;
    FitInside(r.width(), r.height(), w, h);
    return placed(QSize(w, h));
  };

  // One rectangle, or tiles of one size.
  QRect one;
  QSize tile;
  // Stretch and fitted ignore the zoom; the two one-way tile modes take R's height or width; auto
  // fits only when the zoomed picture is larger on either side, e.g. 800x600 in 400x400.
  switch (paintMode_) {
    case pNormal: one = placed(zoomed); break;
    case pStretch: one = r; break;
    case pStretchAspect: one = fitted(); break;
    case pTile: tile = zoomed; break;
    case pTileHorz: tile = QSize(zoomed.width(), r.height()); break;
    case pTileVert: tile = QSize(r.width(), zoomed.height()); break;
    case pAuto: one = (zoomed.width() > r.width() || zoomed.height() > r.height()) ? fitted() : placed(zoomed); break;
  }
  // A default QSize is invalid, so a valid tile marks the tiling modes.
  const QSize size = tile.isValid() ? tile : one.size();
  if (size.isEmpty()) return;

  // The cache is asked for the picture at the drawn size, with the key colour only when keyed.
  const TCachedPicture pic =
      ThePictureCache().GetPicture(loadedName_, false, keyed ? transColor_ : kNoColorKey, size.width(), size.height());
  if (!pic || pic.picture->BadImage()) return;
  const TVLImageView& view = *pic.picture;
  // At its natural size the picture draws 1:1; otherwise StretchDraw uses ResampleMode.
  const bool natural = size == QSize(view.ImageWidth(), view.ImageHeight());
  auto drawAt = [&](QPainter& into, const QRect& t, int opacity) {
    into.save();
    // The keyed picture's clip region is moved to each rectangle's corner.
    if (keyed && pic.hasRegion) into.setClipRegion(pic.region.translated(t.topLeft()), Qt::IntersectClip);
    if (natural)
      view.Draw(into, opacity, t.left(), t.top());
    else
      view.StretchDraw(into, ResampleMode, opacity, t);
    into.restore();
  };

  p.save();
  // The clip keeps a placed, panned or tiled picture from spilling onto the outline.
  p.setClipRect(r, Qt::IntersectClip);
  if (!tile.isValid()) {
    drawAt(p, one, op);
  } else {
    // The tile is drawn once and the area filled with it, so a tiny tile
    // over a large object costs no more than a large one.
    const int64_t across = (r.width() + tile.width() - 1) / tile.width();
    const int64_t down = (r.height() + tile.height() - 1) / tile.height();
    // More than 16 tiles, and a tile size allowed as an image, use a tile brush; otherwise each
    // tile is drawn on its own.
    if (across * down > 16 && ImageSizeAllowed(tile.width(), tile.height(), 32)) {
      QImage img(tile, QImage::Format_ARGB32_Premultiplied);
      img.fill(Qt::transparent);
      {
        QPainter ip(&img);
        // The tile is drawn at full opacity; blending, when used, applies once to the whole fill.
        drawAt(ip, QRect(QPoint(0, 0), tile), scroll ? kOpaqueNoAlpha : 255);
      }
      if (blend) p.setOpacity(opacity_ / 255.0);
      // The brush origin at R's corner lines the tiles up as the loop would.
      p.setBrushOrigin(r.topLeft());
      // The fill covers whole tiles; the clip trims the last row and column.
      p.fillRect(QRect(r.topLeft(), QSize(static_cast<int>(across * tile.width()),
                                          static_cast<int>(down * tile.height()))),
                 QBrush(img));
    } else {
      for (int64_t j = 0; j < down; ++j)
        for (int64_t i = 0; i < across; ++i)
          drawAt(p, QRect(r.topLeft() + QPoint(static_cast<int>(i * tile.width()), static_cast<int>(j * tile.height())), tile), op);
    }
  }
  p.restore();
}

// ---------------------------------------------------------------------------
// The mouse

void TVellionPicture::enterEvent(QEnterEvent* e) {
  // With a scroll box the canvas reports enter and leave, so the base handling is skipped here.
  if (scrollBox_) return QWidget::enterEvent(e);
  TVellionObj::enterEvent(e);
}

void TVellionPicture::leaveEvent(QEvent* e) {
  if (scrollBox_) return QWidget::leaveEvent(e);
  TVellionObj::leaveEvent(e);
}

void TVellionPicture::mousePressEvent(QMouseEvent* e) {
  TVellionObj::mousePressEvent(e);
  // Panning here happens only without a scroll box, with a file and with panning on.
  if (e->button() != Qt::LeftButton || !mouseScrollable_ || scrollBox_ || !FileExists()) return;
  const double z = zoom_ / 100.0;
  const int lw = LineWidth();
  panMax_ = QPoint(std::max(0, RoundSide(naturalW_ * z) + 2 * lw - width()),
                   std::max(0, RoundSide(naturalH_ * z) + 2 * lw - height()));
  panning_ = true;
  lastMouse_ = e->position().toPoint();
}

void TVellionPicture::mouseMoveEvent(QMouseEvent* e) {
  TVellionObj::mouseMoveEvent(e);
  if (!panning_) return;
  const QPoint at = e->position().toPoint();
  // The pan stays within 0..panMax; dragging left increases it.
  pan_.setX(std::min(panMax_.x(), std::max(0, pan_.x() + lastMouse_.x() - at.x())));
  pan_.setY(std::min(panMax_.y(), std::max(0, pan_.y() + lastMouse_.y() - at.y())));
  lastMouse_ = at;
  repaint();
}

void TVellionPicture::mouseReleaseEvent(QMouseEvent* e) {
  // A left release ends panning whether or not a scroll box exists.
  if (e->button() == Qt::LeftButton) panning_ = false;
  if (scrollBox_) return QWidget::mouseReleaseEvent(e);
  TVellionObj::mouseReleaseEvent(e);
}

VL_OBJECT_CLASS(TVellionPicture);

// GetObjectInfo: the file (7) and the picture's natural size (10, 11).
bool TVellionPicture::CommandInfo(int word, AnsiString& out) const {
  // ImageWidth and ImageHeight may load the file, which changes the object's state.
  auto* self = const_cast<TVellionPicture*>(this);  // the size may load the file first
  switch (word) {
    case 10: out = std::to_string(self->ImageWidth()); return true;
    case 11: out = std::to_string(self->ImageHeight()); return true;
    default: return TPictureFileObj::CommandInfo(word, out);
  }
}

}  // namespace vl
