// A publication running as a screen saver: full screen and on top, task
// switching blocked as the publication would ask with NOCTRLALTDEL=, and
// with MOUSEEXIT= the pointer hidden and any key, click or mouse movement
// beyond a few pixels closing it. Its settings open on the page "Config",
// and Esc closes it in every screen-saver mode, whatever the publication
// allows.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include "pages/RT_Main.h"
#include "pages/WorkFormEvents.h"
#include "platform/ScreenSaver.h"
#include "runtime/Lifecycle.h"
#include "runtime/Publication.h"

namespace vl {
namespace {

// How far the pointer may creep from where it was last seen at rest
// without ending the screen saver: a table knocked is not a user back.
constexpr int kMouseExitBox = 8;

void CloseRequest() {
  if (WorkForm()) QCoreApplication::postEvent(WorkForm(), new TIntEvent(CloseRequestEvent(), ssWindows));
}

class TMouseExitFilter : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyPress:
      case QEvent::ShortcutOverride:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
        Close();
        return true;
      case QEvent::KeyRelease:
      case QEvent::MouseButtonRelease:
        return true;
      case QEvent::MouseMove: {
        const QPoint at = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
        if (hasBox_ && (std::abs(at.x() - box_.x()) > kMouseExitBox || std::abs(at.y() - box_.y()) > kMouseExitBox)) {
          Close();
          return true;
        }
        box_ = at;
        hasBox_ = true;
        return false;
      }
      default: return QObject::eventFilter(watched, e);
    }
  }

 private:
  void Close() {
    if (closing_ || !WorkForm()) return;
    closing_ = true;
    CloseRequest();
  }

  QPoint box_;
  bool hasBox_ = false;
  bool closing_ = false;
};

QPointer<TMouseExitFilter>& Filter() {
  static QPointer<TMouseExitFilter> filter;
  return filter;
}

void RemoveFilter() {
  SetScreenSaverMouseExit(false);
  if (!Filter()) return;
  qApp->removeEventFilter(Filter());
  delete Filter().data();
  QGuiApplication::restoreOverrideCursor();
}

const LifecycleRegistrar kSaver("screen-saver", [](LifecycleParticipant& p) {
  p.load = [](LifecycleContext& ctx) {
    if (!ctx.publication) return;
    const TScreenSaverMode mode = ScreenSaverMode();
    if (mode == TScreenSaverMode::Settings || mode == TScreenSaverMode::SettingsParented) {
      const int config = ctx.publication->FindPage("Config");
      ctx.startPage = config > 0 ? config : 1;
    }
    if (mode != TScreenSaverMode::Run) return;
    TPublicationSettings& s = ctx.publication->settings;
    s.windowStyle = kWindowFullScreen;
    s.windowOrder = 1;
    s.noCtrlAltDel = true;
  };
  p.started = [](LifecycleContext& ctx) {
    if (ScreenSaverMode() != TScreenSaverMode::Run || !ctx.publication || !ctx.publication->settings.mouseExit ||
        Filter() || !qApp)
      return;
    SetScreenSaverMouseExit(true);
    Filter() = new TMouseExitFilter;
    qApp->installEventFilter(Filter());
    QGuiApplication::setOverrideCursor(Qt::BlankCursor);
  };
  p.close = [](LifecycleContext&) { RemoveFilter(); };
});

// After the page's own hot-keys, before the publication's ALLOWESC=.
const LifecycleRegistrar kSaverEsc("screen-saver.esc", [](LifecycleParticipant& p) {
  p.key = [](int key, unsigned) {
    if (key != Qt::Key_Escape || !InScreenSaverMode()) return false;
    CloseRequest();
    return true;
  };
});

}  // namespace
}  // namespace vl
