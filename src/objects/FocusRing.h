#pragma once
// The focus ring of keyboard access (KeyboardAccess(), --keyboard): a frame
// in the system's highlight colour round the page object that has the
// keyboard focus (round its focused link, for a text), drawn over the
// objects of its holder. It follows the application's focus; it takes no
// mouse input and is no object (object lists, tab order and the screen
// reader's tree pass it by).
class QWidget;

namespace vl {

// Starts following the focus (once; later calls do nothing).
void InstallFocusRing();
// The focused object's ring rectangle changed (another of its links took
// the focus): the ring is placed again.
void UpdateFocusRing();
// Puts the ring round the object `w` is or lies in, when it has the focus
// of its window (runs without an active window, such as headless ones, see
// no focus change of the application).
void FocusRingTo(QWidget* w);
// Whether `w` is the ring.
bool IsFocusRing(const QWidget* w);

}  // namespace vl
