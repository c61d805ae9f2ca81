/*
 * Carries keystrokes and left-button clicks to the player's Qt widgets as synthesized events.
 * WidgetInputHost keeps the modifier state, the Alt-keypad digits, and the pointer either virtual
 * (its own position plus synthesized enter, leave and move) or real (QCursor). Key handles
 * modifiers and Alt codes and then either sends a mapped key or passes character strokes (vk 0) to
 * SendChar. Button and SetPointerPos find their target through PlayerWindowAt and PlayerWidgetAt.
 * Machine::Input and MachineInput choose which host instance is used.
 */
#include "services/InputHost.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/WindowMouse.h"
#include "services/Programs.h"

namespace vl {
namespace {

// Maps the key codes the strokes carry to Qt keys. Any code not listed gives 0, and Key drops it.
// The two ranges map in order, for example 112 to F1 and 113 to F2.
int QtKeyOf(int vk) {
  switch (vk) {
    case 8: return Qt::Key_Backspace;
    case 3: return Qt::Key_Cancel;
    case 20: return Qt::Key_CapsLock;
    case 12: return Qt::Key_Clear;
    case 46: return Qt::Key_Delete;
    case 40: return Qt::Key_Down;
    case 35: return Qt::Key_End;
    case 13: return Qt::Key_Return;
    case 27: return Qt::Key_Escape;
    case 47: return Qt::Key_Help;
    case 36: return Qt::Key_Home;
    case 45: return Qt::Key_Insert;
    case 37: return Qt::Key_Left;
    case 144: return Qt::Key_NumLock;
    case 34: return Qt::Key_PageDown;
    case 33: return Qt::Key_PageUp;
    case 42: return Qt::Key_Print;
    case 39: return Qt::Key_Right;
    case 145: return Qt::Key_ScrollLock;
    case 9: return Qt::Key_Tab;
    case 38: return Qt::Key_Up;
    default: break;
  }
  if (vk >= 112 && vk <= 127) return Qt::Key_F1 + (vk - 112);
  if (vk >= 96 && vk <= 105) return Qt::Key_0 + (vk - 96);
  return 0;
}

// The focused widget comes first, then the active window, then the main window if the link
// provides one. With none of them, keys are dropped.
QWidget* KeyTarget() {
  if (QWidget* w = QApplication::focusWidget()) return w;
  if (QWidget* w = QApplication::activeWindow()) return w;
  auto& main = ProgramWindowLink().mainWindow;
  return main ? main() : nullptr;
}

// Qt needs the point in three frames: the widget's own, its window's and the screen's.
void SendMouse(QWidget* w, QEvent::Type type, QPoint screen, Qt::MouseButton button, Qt::MouseButtons buttons) {
  const QPointF local = w->mapFromGlobal(QPointF(screen));
  const QPointF inWindow = w->window()->mapFromGlobal(QPointF(screen));
  QMouseEvent ev(type, local, inWindow, QPointF(screen), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &ev);
}

}  // namespace

InputHost& Machine::Input() {
  // Until the program installs the machine's host the pointer is virtual
  // whatever the platform: the real one is never moved.
  static WidgetInputHost widgets(true);
  // Uses the installed input part if there is one, otherwise a shared host whose pointer is
  // virtual.
  InputHost* h = Find(&MachineParts::input);
  return h ? *h : widgets;
}

InputHost& MachineInput() {
  // The real pointer only on a real display (no platform at all: a run
  // without widgets).
  const QString platform = QGuiApplication::platformName();
  // The static is set up on the first call only, so the platform name read on later calls has no
  // effect.
  static WidgetInputHost widgets(platform.isEmpty() || platform == QLatin1String("offscreen") ||
                                 platform == QLatin1String("minimal"));
  return widgets;
}


QWidget* PlayerWindowAt(QPoint screen) {
  QWidget* best = nullptr;
  auto& main = ProgramWindowLink().mainWindow;
  // Other windows of the player (floating windows, dialogs) lie above the
  // main window.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || !w->frameGeometry().contains(screen)) continue;
    // Among the windows containing the point, the last one in Qt's list wins. The main window is
    // taken only when no other window contains the point.
    if (main && w == main() && best) continue;
    best = w;
  }
  return best;
}

QWidget* PlayerWidgetAt(QPoint screen) {
  QWidget* best = PlayerWindowAt(screen);
  if (!best) return nullptr;
  // The deepest child under the point, or the window itself when there is no child.
  QWidget* child = best->childAt(best->mapFromGlobal(screen));
  return child ? child : best;
}

QPoint WidgetInputHost::PointerPos() { return virtual_ ? pos_ : QCursor::pos(); }

void WidgetInputHost::SetPointerPos(QPoint screen) {
  // The real pointer is only moved here. The window system produces the enter, leave and move
  // events itself.
  if (!virtual_) {
    QCursor::setPos(screen);
    return;
  }
  pos_ = screen;
  QWidget* now = PlayerWidgetAt(screen);
  if (now != under_) {
    if (under_) {
      QEvent leave(QEvent::Leave);
      QApplication::sendEvent(under_, &leave);
    }
    under_ = now;
    if (under_) {
      const QPointF local = under_->mapFromGlobal(QPointF(screen));
      QEnterEvent enter(local, under_->window()->mapFromGlobal(QPointF(screen)), QPointF(screen));
      QApplication::sendEvent(under_, &enter);
    }
  }
  // While the button is held, moves go to the pressed widget with the left button down, as a grab
  // would route them, even after the pointer leaves that widget.
  QWidget* target = pressed_ ? pressed_.data() : under_.data();
  if (target) SendMouse(target, QEvent::MouseMove, screen, Qt::NoButton, pressed_ ? Qt::LeftButton : Qt::NoButton);
}

void WidgetInputHost::Button(bool down) {
  const QPoint at = PointerPos();
  Qt::KeyboardModifiers mods;
  if (shift_) mods |= Qt::ShiftModifier;
  if (ctrl_) mods |= Qt::ControlModifier;
  if (alt_) mods |= Qt::AltModifier;
  if (down) {
    // The pressed widget is recorded only to route drag moves. The click itself goes through the
    // window.
    pressed_ = PlayerWidgetAt(at);
    pressedWindow_ = PlayerWindowAt(at);
    if (pressedWindow_) WindowMouseButton(pressedWindow_, pressedWindow_->mapFromGlobal(at), Qt::LeftButton, true, mods);
  } else {
    // The release goes to the window of the press, which hands it to the
    // widget that took the press, as the mouse grab does.
    QPointer<QWidget> w = pressedWindow_ ? pressedWindow_ : QPointer<QWidget>(PlayerWindowAt(at));
    pressed_ = nullptr;
    pressedWindow_ = nullptr;
    if (w) WindowMouseButton(w, w->mapFromGlobal(at), Qt::LeftButton, false, mods);
  }
}

void WidgetInputHost::SendChar(unsigned char ch, Qt::KeyboardModifiers mods) {
  QWidget* target = KeyTarget();
  if (!target) return;
  // The byte is converted through the ANSI code page.
  QString text = AnsiToQString(std::string_view(reinterpret_cast<const char*>(&ch), 1));
  // Shift gives the capital, as the keyboard would.
  if (mods & Qt::ShiftModifier) text = text.toUpper();
  // The key code is the upper-case Unicode value of the character, or 0 when the conversion gives
  // nothing.
  const int key = text.isEmpty() ? 0 : text.at(0).toUpper().unicode();
  // With Ctrl or Alt held the key is a shortcut, not text.
  const QString typed = (mods & (Qt::ControlModifier | Qt::AltModifier)) ? QString() : text;
  // A press handler may destroy the widget. The guard then becomes null and the release is
  // skipped.
  QPointer<QWidget> guard(target);
  QKeyEvent press(QEvent::KeyPress, key, mods, typed);
  QApplication::sendEvent(guard, &press);
  if (!guard) return;
  QKeyEvent release(QEvent::KeyRelease, key, mods, typed);
  QApplication::sendEvent(guard, &release);
}

void WidgetInputHost::Key(const KeyStroke& s) {
  if (s.vk == kVkShift) shift_ = s.down;
  if (s.vk == kVkControl) ctrl_ = s.down;
  if (s.vk == kVkMenu) {
    alt_ = s.down;
    // Alt let go after keypad digits: the character of that code.
    if (!s.down && !altDigits_.empty()) {
      const int code = std::atoi(altDigits_.c_str());
      altDigits_.clear();
      if (code > 0 && code < 256) SendChar(static_cast<unsigned char>(code), Qt::NoModifier);
    }
    return;
  }
  if (s.vk == kVkShift || s.vk == kVkControl) return;
  // While Alt is held, keypad digits are only collected and never reach a widget. Releases are
  // ignored.
  if (alt_ && s.vk >= 96 && s.vk <= 105) {
    if (s.down) altDigits_.push_back(static_cast<char>('0' + s.vk - 96));
    return;
  }
  Qt::KeyboardModifiers mods;
  if (shift_) mods |= Qt::ShiftModifier;
  if (ctrl_) mods |= Qt::ControlModifier;
  if (alt_) mods |= Qt::AltModifier;
  // A stroke without a key code carries a character. Only its press counts, and SendChar sends
  // both the press and the release.
  if (s.vk == 0) {
    if (s.down) SendChar(s.ch, mods);
    return;
  }
  QWidget* target = KeyTarget();
  const int key = QtKeyOf(s.vk);
  if (!target || !key) return;
  if (s.vk >= 96 && s.vk <= 105) mods |= Qt::KeypadModifier;
  QString text;
  // Only these keys carry text. Every other mapped key is sent with empty text.
  if (s.vk == 13) text = QStringLiteral("\r");
  else if (s.vk == 9) text = QStringLiteral("\t");
  else if (s.vk == 27) text = QString(QChar(27));
  else if (s.vk == 8) text = QString(QChar(8));
  else if (s.vk >= 96 && s.vk <= 105) text = QString(QChar('0' + s.vk - 96));
  QKeyEvent ev(s.down ? QEvent::KeyPress : QEvent::KeyRelease, key, mods, text);
  QApplication::sendEvent(target, &ev);
}

}  // namespace vl
