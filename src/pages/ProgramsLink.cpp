// The program, key and mouse commands reach the main window only through the
// table of services/Programs.h; it is filled when a publication starts and
// emptied when its pages go.
#include <QApplication>

#include "pages/RT_Main.h"
#include "runtime/Lifecycle.h"
#include "services/Programs.h"

namespace vl {
namespace {

void Link() {
  TProgramWindowLink& l = ProgramWindowLink();
  l.mainReceiver = []() -> QObject* { return WorkForm(); };
  l.mainWindow = []() -> QWidget* { return WorkForm(); };
  l.pageOrigin = [] { return WorkForm() ? WorkForm()->PublicationOrigin() : QPoint(); };
  l.inputLock = [](bool take) {
    if (TWorkForm* f = WorkForm()) f->InputLock(take);
    if (take)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  };
  l.chainLoad = [](const AnsiString& file, bool clearVars, bool closeWindows) {
    TWorkForm* f = WorkForm();
    return f && f->LoadChainedPublication(file, clearVars, closeWindows);
  };
}

const LifecycleRegistrar kLink("programs.link", [](LifecycleParticipant& p) {
  p.start = [](LifecycleContext&) { Link(); };
});

const LifecycleRegistrar kUnlink("programs.unlink", [](LifecycleParticipant& p) {
  p.destroy = [](LifecycleContext&) { ProgramWindowLink() = TProgramWindowLink{}; };
});

}  // namespace
}  // namespace vl
