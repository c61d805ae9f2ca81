#include "platform/WindowMouse.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdint>

#include "runtime/Clock.h"

// The window system's entry for mouse events (exported by Qt's GUI library;
// its test library feeds its mouse events through it too): the event takes
// the path of one from the display server.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);
QT_END_NAMESPACE

namespace vl {

namespace {

Qt::MouseButtons gHeld;
int64_t gStamp = 0;

// Event times count on the player's clock, always forward.
int NextStamp() {
  gStamp = std::max(gStamp + 1, TheClock().NowMs());
  return static_cast<int>(gStamp & 0x7fffffff);
}

bool VirtualPlatform() {
  return QGuiApplication::platformName() == QLatin1String("offscreen") ||
         QGuiApplication::platformName() == QLatin1String("minimal");
}

void ActivateOnPress(QWidget* window) {
  if (window->isActiveWindow() || (window->windowFlags() & Qt::WindowDoesNotAcceptFocus)) return;
  // A window a modal dialog blocks stays where it is.
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window) return;
  window->activateWindow();
  // Without a window manager nobody answers the request: take it at once.
  if (VirtualPlatform()) QApplication::setActiveWindow(window);
}

}  // namespace

void WindowMouseButton(QWidget* window, QPoint windowPos, Qt::MouseButton button, bool down,
                       Qt::KeyboardModifiers mods) {
  if (!window) return;
  window = window->window();
  QWindow* handle = window->windowHandle();
  if (!handle || !window->isVisible()) return;
  QPointer<QWidget> guard(window);
  if (down) {
    ActivateOnPress(window);
    if (!guard) return;
    gHeld |= button;
  } else {
    gHeld &= ~Qt::MouseButtons(button);
  }
  const QPointF global = window->mapToGlobal(QPointF(windowPos));
  qt_handleMouseEvent(handle, QPointF(windowPos), global, gHeld, button,
                      down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, mods, NextStamp());
}

void SeparateNextClick() { gStamp += QGuiApplication::styleHints()->mouseDoubleClickInterval() + 1; }

}  // namespace vl
