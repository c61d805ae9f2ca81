/*
 * Implements the panel that holds another program's window inside a page object. The constructor
 * filters the owner's events, so each resize of the owner runs Follow, which sets the panel to the
 * owner's area inside its border. The panel's own resizeEvent then sizes the embedded window to
 * that area and moves the cover to the new corner. Embed hands the window to Windows() and keeps
 * it, so the destructor can release it.
 */
#include "services/ProgramPanel.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace vl {

TProgramPanel::TProgramPanel(QWidget* owner, const QColor& fill, int inset, bool native)
    : QWidget(owner), fill_(fill), inset_(inset) {
  if (native) {
    // Only the panel needs a window of its own: the page and its objects
    // stay light widgets painted together.
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_NativeWindow);
  }
  owner->installEventFilter(this);
  // Sets the first geometry now; the filter only reacts to later resizes of the owner.
  Follow();
}

TProgramPanel::~TProgramPanel() {
  if (window_) Windows().Release(window_);
}

QRect TProgramPanel::AreaOf(const QSize& size, int inset) {
  // A negative inset counts as no border. For example, a 100x60 object with inset 2 gives QRect(2,
  // 2, 96, 56).
  const int b = inset < 0 ? 0 : inset;
  return QRect(b, b, size.width() - 2 * b, size.height() - 2 * b);
}

bool TProgramPanel::Embed(ForeignWindow w, bool coverSizeBox) {
  // On failure window_ stays 0, so neither resizeEvent nor the destructor acts on a window.
  if (!Windows().Embed(w, static_cast<uint64_t>(winId()), rect())) return false;
  window_ = w;
  if (coverSizeBox) {
    cover_ = new QWidget(this);
    cover_->setAttribute(Qt::WA_NativeWindow);
    cover_->setAutoFillBackground(true);
    QPalette pal = cover_->palette();
    pal.setColor(QPalette::Window, fill_);
    cover_->setPalette(pal);
    PlaceCover();
    cover_->show();
    cover_->raise();
  }
  return true;
}

bool TProgramPanel::eventFilter(QObject* watched, QEvent* e) {
  if (watched == parent() && e->type() == QEvent::Resize) Follow();
  return QWidget::eventFilter(watched, e);
}

void TProgramPanel::Follow() {
  if (QWidget* owner = parentWidget()) setGeometry(AreaOf(owner->size(), inset_));
}

void TProgramPanel::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (window_) Windows().PlaceInside(window_, rect());
  PlaceCover();
}

void TProgramPanel::PlaceCover() {
  if (!cover_) return;
  // The cover is a square one scroll bar wide, placed at the panel's bottom-right corner.
  const int side = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  cover_->setGeometry(width() - side, height() - side, side, side);
  cover_->raise();
}

void TProgramPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), fill_);
}

}  // namespace vl
