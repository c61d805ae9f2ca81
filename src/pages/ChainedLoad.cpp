// Replacing the running publication by another in the same window
// (RunVellion): the close is asked for at once, the old publication is taken
// down and the new one started only once the outermost running action has
// returned.
#include <QCoreApplication>
#include <cstdlib>

#include "actions/CommandTable.h"
#include "actions/DateTime.h"
#include "actions/Interpreter.h"
#include "actions/SpecialVarCheck.h"
#include "actions/Vars.h"
#include "runtime/MachineFiles.h"
#include "objects/PageObjects.h"
#include "objects/VellionObj.h"
#include "pages/MenuItems.h"
#include "pages/PageView.h"
#include "pages/RT_Main.h"
#include "pages/VLPageList.h"
#include "pages/WorkFormEvents.h"
#include "runtime/Global.h"
#include "runtime/NativePath.h"
#include "runtime/Package.h"
#include "runtime/Session.h"

namespace vl {
namespace {

// What a chained publication's session takes over from the one it replaces:
// the window, the program's clock with its timers (a script's next step, the
// run's time-out), the publication-wide values, and the variables with the
// store's settings.
void CarryIntoChained(Session& from, Session& to) {
  CarryRunWindow(from, to);
  to.ClockSlot() = std::move(from.ClockSlot());
  to.Values() = from.Values();
  CarryVariables(from, to);
  // The run's settings outlive the publication that made them, as the
  // command line's do: the number format, the mail server, keyboard access.
  CarryNumberFormat(from, to);
  CarryMailServer(from, to);
  CarryObjectSwitches(from, to);
  // The menus were cleared as the old publication went; what a clear keeps
  // (the application's icon) stays the program's.
  from.MovePartTo<TVelMenus>(to);
}

}  // namespace


AnsiString FindChainedPackage(const AnsiString& fileName, const AnsiString& publicationFolder) {
  const AnsiString name(TrimView(fileName));
  if (name.empty()) return {};
  if (name.find_first_of("/\\") != AnsiString::npos) {
    if (IsRegularFile(name)) return name;
    if (IsRegularFile(WithSlashes(name))) return WithSlashes(name);
  }
  const AnsiString part(FileNamePart(WithSlashes(name)));
  if (part.empty()) return {};
  if (!publicationFolder.empty()) {
    AnsiString p = publicationFolder + "/" + part;
    if (IsRegularFile(p)) return p;
  }
  if (const auto path = MachineEnv().Get("PATH")) {
    std::string_view rest(*path);
    while (!rest.empty()) {
      size_t colon = rest.find(':');
      std::string_view dir = rest.substr(0, colon);
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
      if (dir.empty()) continue;
      AnsiString p = FromNativePath(dir) + "/" + part;
      if (IsRegularFile(p)) return p;
    }
  }
  return {};
}

bool TWorkForm::LoadChainedPublication(const AnsiString& fileName, bool clearVariables, bool closeWindows) {
  SetLastError("");
  if (chainPending_ || closed_ || inCloseQuery_) return false;
  AnsiString path = FindChainedPackage(fileName, ThePackage().HostFolder());
  if (path.empty()) {
    SetLastError(ErrorText(2));
    return false;
  }
  chained_ = true;
  chainOptions_ = (CoversScreen(Settings().windowStyle) ? kChainFromFullScreen : 0) |
                  (clearVariables ? kChainClearVariables : 0) | (closeWindows ? kChainCloseWindows : 0);
  inCloseQuery_ = true;
  const bool accepted = FormCloseQuery();
  inCloseQuery_ = false;
  if (!accepted) {
    chained_ = false;
    chainOptions_ = 0;
    return false;
  }
  chainPending_ = true;
  chainPath_ = path;
  // The actions running now belong to the closing publication: they stop at
  // their next line, and the replacement waits until the outermost has gone.
  NewGeneration();
  QCoreApplication::postEvent(this, new QEvent(ChainEvent()));
  return true;
}

void TWorkForm::RunChainedLoad() {
  chainAfterOutermost_ = false;
  FormClose();
  if (!(chainOptions_ & kChainFromFullScreen)) area_->hide();
  TheObjects().Clear();
  area_->ClearLayers();  // the old pages and their objects go before their package
  nav_->Build(TPublication());
  FormDestroy();
  // Whatever else the old publication's run held goes with its session.
  NextSession(CarryIntoChained);
  options_.packagePath = chainPath_;
  // Plug-in commands go with the old publication.
  CommandTable().BuildBuiltinTable();
  if (!FormCreate()) {
    chained_ = false;
    chainPending_ = false;
    chainOptions_ = 0;
    closed_ = true;
    hide();
    if (onChainFailed) onChainFailed();
    return;
  }
  firstPaintPending_ = true;
  FormShow();
  chained_ = false;
  chainPending_ = false;
  chainOptions_ = 0;
  FirstPaint(true);
}

}  // namespace vl
