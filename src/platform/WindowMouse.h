#pragma once
// Mouse buttons delivered as the window system delivers them. Both the
// input host of SendKeys and the mouse commands (services/InputHost.h) and
// the headless script's clicks on objects (objects/ObjectInput.h) press
// through here, so a click takes one path whoever sends it.
#include <QPoint>
#include <Qt>

class QWidget;

namespace vl {

// A mouse button pressed or released at `windowPos` (in the coordinates of
// the top-level `window`), delivered as the window system delivers it: into
// the window's own handling, which finds the widget under the point, grabs
// the mouse from press to release, gives the keyboard focus to what the
// press hits (so a default button follows), closes an open popup, turns a
// second press soon after the first into a double click, and drops a press
// on a window a modal dialog blocks. A press also makes the window the
// active one, as the window manager does.
void WindowMouseButton(QWidget* window, QPoint windowPos, Qt::MouseButton button, bool down,
                       Qt::KeyboardModifiers mods = Qt::NoModifier);
// The next press is not taken as the second half of a double click.
void SeparateNextClick();

}  // namespace vl
