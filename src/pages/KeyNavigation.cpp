// The keys of the main window, in the order they are offered (the window
// offers a key only while the user's input is free):
//   keys.page    the page's hot-keys (then the master page's); Tab and
//                Shift+Tab along the page's own keyboard order
//   screen-saver.esc  (pages/ScreenSaverRun.cpp)
//   keys.esc     Esc closes as ALLOWESC= allows, always for an untrusted
//                publication, which must not hold the screen
//   keys.help    F1 opens the help file's contents
//   keys.pages   PageUp, PageDown, Home and End as ALLOWPAGEUPDN= allows
#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "objects/PageObjects.h"
#include "pages/MenuItems.h"
#include "pages/RT_Main.h"
#include "pages/VLPageList.h"
#include "pages/WorkFormEvents.h"
#include "runtime/Lifecycle.h"
#include "runtime/Machine.h"

namespace vl {
namespace {

bool EditHasFocus() {
  QWidget* f = QApplication::focusWidget();
  return f && (qobject_cast<QLineEdit*>(f) || qobject_cast<QTextEdit*>(f) || qobject_cast<QPlainTextEdit*>(f) ||
               qobject_cast<QAbstractSpinBox*>(f));
}

bool MultiLineEditHasFocus() {
  QWidget* f = QApplication::focusWidget();
  return f && (qobject_cast<QTextEdit*>(f) || qobject_cast<QPlainTextEdit*>(f));
}

Qt::KeyboardModifiers Mods(unsigned modifiers) { return Qt::KeyboardModifiers(static_cast<int>(modifiers)); }

// The objects of the page (then the master page's) may take the key; Enter
// stays with a multi-line edit field.
bool PageKey(int key, unsigned modifiers) {
  TWorkForm* form = WorkForm();
  if (!form) return false;
  const Qt::KeyboardModifiers mods = Mods(modifiers);
  const int page = form->PageIndex();
  if (const int shortcut = QtKeyToShortcut(key, mods);
      shortcut && !((shortcut & 0xFF) == 0x0D && MultiLineEditHasFocus()) &&
      TheObjects().OfferHotKey(page, form->Pages().ShowsMaster(page), shortcut))
    return true;
  if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !(mods & (Qt::ControlModifier | Qt::AltModifier)) &&
      !MultiLineEditHasFocus())
    return TheObjects().FocusNext(page, key == Qt::Key_Backtab || (mods & Qt::ShiftModifier));
  return false;
}

bool EscKey(int key, unsigned) {
  TWorkForm* form = WorkForm();
  if (key != Qt::Key_Escape || !form) return false;
  if (!form->Settings().allowEsc && TheMachine().Lets(MachineLeave::KeepUserIn)) return false;
  QCoreApplication::postEvent(form, new TIntEvent(CloseRequestEvent(), ssWindows));
  return true;
}

bool HelpKey(int key, unsigned) { return key == Qt::Key_F1 && WorkForm() && WorkForm()->OpenHelpContents(); }

bool PageMoveKey(int key, unsigned) {
  TWorkForm* form = WorkForm();
  if (!form || !form->Settings().allowPageUpDn) return false;
  const int at = form->PageIndex(), count = form->PageCount();
  int target = -1;
  switch (key) {
    case Qt::Key_PageUp: target = at > 1 ? at - 1 : -1; break;
    case Qt::Key_PageDown: target = at < count ? at + 1 : -1; break;
    case Qt::Key_Home:
      if (EditHasFocus()) return false;
      target = 1;
      break;
    case Qt::Key_End:
      if (EditHasFocus()) return false;
      target = count;
      break;
    default: return false;
  }
  if (target >= 1 && target != at) form->PostPageChange(target);
  return true;
}

const LifecycleRegistrar kPage("keys.page", [](LifecycleParticipant& p) { p.key = PageKey; });
const LifecycleRegistrar kEsc("keys.esc", [](LifecycleParticipant& p) { p.key = EscKey; });
const LifecycleRegistrar kHelp("keys.help", [](LifecycleParticipant& p) { p.key = HelpKey; });
const LifecycleRegistrar kPages("keys.pages", [](LifecycleParticipant& p) { p.key = PageMoveKey; });

}  // namespace
}  // namespace vl
