// The focus ring of keyboard access: one widget, moved to the holder of the
// focused page object and raised over its siblings.
#include "objects/FocusRing.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>

#include "objects/PageObjects.h"
#include "objects/VellionObj.h"

namespace vl {
namespace {

constexpr int kRingWidth = 3;
constexpr int kRingGap = 1;  // between the object and the ring

class TFocusRing : public QWidget {
 public:
  TFocusRing() {
    setObjectName(QStringLiteral("vl-focus-ring"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
  }

  // Goes round `obj` (null: hides).
  void Follow(TVellionObj* obj) {
    if (target_ != obj) {
      if (target_) target_->removeEventFilter(this);
      target_ = obj;
      if (obj) obj->installEventFilter(this);
    }
    Place();
  }

  TVellionObj* Target() const { return target_; }

  void Place() {
    TVellionObj* obj = target_;
    if (!obj || !obj->parentWidget() || !obj->isVisible()) {
      hide();
      return;
    }
    if (parentWidget() != obj->parentWidget()) setParent(obj->parentWidget());
    const int grow = kRingWidth + kRingGap;
    QRect r = obj->FocusRect();
    r = QRect(obj->mapToParent(r.topLeft()), r.size()).adjusted(-grow, -grow, grow, grow);
    setGeometry(r);
    raise();
    show();
    update();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == target_) switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
        case QEvent::ParentChange: Place(); break;
        default: break;
      }
    return false;
  }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QColor c = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    QPen pen(c, kRingWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const qreal half = kRingWidth / 2.0;
    p.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
  }

 private:
  QPointer<TVellionObj> target_;
};

QPointer<TFocusRing>& Ring() {
  static QPointer<TFocusRing> ring;
  return ring;
}

void FollowFocus(QWidget* now) {
  TFocusRing* ring = Ring();
  if (!ring) return;
  TVellionObj* obj = now ? OwningObject(now) : nullptr;
  // Only what the reader reached from the keyboard: an object that takes
  // the focus by Tab (or whose inner control does).
  if (obj && !(now->focusPolicy() & Qt::TabFocus)) obj = nullptr;
  // The focus went to another window (a dialog, a popup) or left the
  // application: the ring stays round the object that keeps its own
  // window's focus, where the keys go when the window is back.
  if (!obj && ring->Target()) {
    QWidget* window = ring->Target()->window();
    QWidget* kept = window ? window->focusWidget() : nullptr;
    if ((!now || now->window() != window) && kept && OwningObject(kept) == ring->Target()) obj = ring->Target();
  }
  ring->Follow(obj);
}

}  // namespace

void InstallFocusRing() {
  if (Ring() || !qApp) return;
  // Owned by the page holder it is in; when that goes, the ring is made
  // again at the next focus change.
  Ring() = new TFocusRing;
  QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
    if (!Ring()) Ring() = new TFocusRing;
    FollowFocus(now);
  });
  FollowFocus(QApplication::focusWidget());
}

void FocusRingTo(QWidget* w) {
  if (Ring() && w && w->window() && w->window()->focusWidget() == w) FollowFocus(w);
}

void UpdateFocusRing() {
  if (Ring()) Ring()->Place();
}

bool IsFocusRing(const QWidget* w) { return w && w == Ring().data(); }

}  // namespace vl
