#pragma once
// Keys and the mouse as SendKeys and the mouse commands reach them: key
// presses into the player's own focused widget, the pointer's position and
// the left button.
//
//   Input()  InputHost  the machine's (runtime/Machine.h): the one
//                       installed (SetInputHost), else the desktop
//                       machine's, else a widget host whose pointer is
//                       always virtual.
//   MachineInput()      the widget host of the program's platform: the
//                       desktop machine's (services/MachineHosts.h).
//
// The widget host delivers keys and clicks to the player's widgets as Qt
// events. On a real display it moves the real pointer (the window system
// then gives enter and leave); on the offscreen platform of headless runs
// the pointer is virtual: its moves give the widgets under it enter, leave
// and move events. Either way a click goes into the window under the
// pointer as the window system's own would (platform/WindowMouse.h).
#include <QEvent>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include "runtime/Machine.h"
#include "services/SendKeys.h"

namespace vl {

class InputHost {
 public:
  virtual ~InputHost() = default;
  // Screen coordinates.
  virtual QPoint PointerPos() = 0;
  virtual void SetPointerPos(QPoint screen) = 0;
  // The left button at the pointer: pressed or released.
  virtual void Button(bool down) = 0;
  // One key press or release to the player's focused widget.
  virtual void Key(const KeyStroke& stroke) = 0;
};

inline InputHost& Input() { return TheMachine().Input(); }
// nullptr restores the virtual-pointer host
inline void SetInputHost(InputHost* host) { TheMachine().Install(&MachineParts::input, host); }
InputHost& MachineInput();

class WidgetInputHost : public InputHost {
 public:
  // `virtualPointer`: never touch the real pointer (headless runs).
  explicit WidgetInputHost(bool virtualPointer) : virtual_(virtualPointer) {}
  QPoint PointerPos() override;
  void SetPointerPos(QPoint screen) override;
  void Button(bool down) override;
  void Key(const KeyStroke& stroke) override;

 private:
  void SendChar(unsigned char ch, Qt::KeyboardModifiers mods);
  bool virtual_;
  QPoint pos_;
  QPointer<QWidget> under_;
  QPointer<QWidget> pressed_;
  QPointer<QWidget> pressedWindow_;
  bool shift_ = false, ctrl_ = false, alt_ = false;
  AnsiString altDigits_;  // Alt held and keypad digits typed: a character code
};

// The player's widget at a screen point: the topmost visible window of the
// application there and its child under the point.
QWidget* PlayerWidgetAt(QPoint screen);
// That topmost window alone.
QWidget* PlayerWindowAt(QPoint screen);

}  // namespace vl
