#include "pages/RT_Main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include "actions/CommandTable.h"
#include "actions/DateTime.h"
#include "actions/Interpreter.h"
#include "actions/MathExpr.h"
#include "actions/Vars.h"
#include "objects/PageObjects.h"
#include "pages/PageObjectsLink.h"
#include "pages/RT_Splash.h"
#include "pages/VLPageList.h"
#include "pages/WorkPageHost.h"
#include "pages/WorkFormEvents.h"
#include "platform/Cursors.h"
#include "runtime/CodePage.h"
#include "runtime/Host.h"
#include "runtime/Machine.h"
#include "runtime/Messages.h"
#include "runtime/Package.h"
#include "runtime/Session.h"
#include "windows/DialogDriver.h"
#include "windows/DialogSettings.h"
#include "windows/Help.h"
#include "windows/Password.h"

namespace vl {

// The window the run shows itself in (a chained publication's run is shown
// in the same one).
struct TRunWindow {
  TWorkForm* form = nullptr;
};

TWorkForm* WorkForm() { return TheSession().Part<TRunWindow>().form; }

void CarryRunWindow(Session& from, Session& to) { from.MovePartTo<TRunWindow>(to); }

// The window as the interpreter's host and the variables' watcher.
class TWorkForm::TInterpreterLinks : public InterpreterHost, public VariableWatcher {
 public:
  explicit TInterpreterLinks(TWorkForm& form) : form_(form) {}
  void RestartIdleTimer() override { form_.RestartIdleTimer(); }
  void BlockingState(bool on) override { form_.InputLock(on); }
  bool ApplicationEnding() override { return form_.closed_; }
  void CloseMainWindow() override {
    QCoreApplication::postEvent(&form_, new TIntEvent(CloseRequestEvent(), ssVellion));
  }
  void OutermostReturned() override {
    if (form_.chainAfterOutermost_) QCoreApplication::postEvent(&form_, new QEvent(ChainEvent()));
  }
  void VarChanged(const AnsiString& bracketName, const AnsiString& value) override {
    form_.NotifyVariableChanged(bracketName, value);
  }

 private:
  TWorkForm& form_;
};

TWorkForm::TWorkForm(TStartOptions options)
    : QMainWindow(nullptr),
      options_(std::move(options)),
      pub_(std::make_unique<TPublication>()),
      host_(std::make_unique<TWorkPageHost>(*this)),
      nav_(std::make_unique<TVLPageNavigator>(*host_)) {
  TheSession().Part<TRunWindow>().form = this;
  setAttribute(Qt::WA_DeleteOnClose, false);
  QFont f("Arial");
  f.setPixelSize(12);
  setFont(f);
  auto* client = new TClientArea(this, [this] {
    if (firstPaintPending_) QCoreApplication::postEvent(this, new QEvent(FirstPaintEvent()));
  });
  auto* grid = new QGridLayout(client);
  grid->setContentsMargins(0, 0, 0, 0);
  area_ = new TPageView(*nav_, client);
  grid->addWidget(area_, 0, 0, Qt::AlignCenter);
  setCentralWidget(client);
  idleTimer_.SetOnTimer([this] { IdleTick(); });
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      if (state == Qt::ApplicationActive) TellWindowState(TWindowChange::Activated);
      else if (state == Qt::ApplicationInactive) TellWindowState(TWindowChange::Deactivated);
    });
}

TWorkForm::~TWorkForm() {
  if (!destroyed_) FormDestroy();
  // The page view follows the navigator: it goes before the navigator does.
  delete takeCentralWidget();
  area_ = nullptr;
  if (WorkForm() == this) TheSession().Part<TRunWindow>().form = nullptr;
}

QWidget* TWorkForm::PageArea() const { return area_; }

int TWorkForm::PageCount() const { return nav_->PageCount() - 1; }
int TWorkForm::PageIndex() const { return nav_->PageIndex(); }

// ---------------------------------------------------------------------------
// Start-up

LifecycleContext TWorkForm::Life() const {
  LifecycleContext ctx;
  ctx.package = &ThePackage();
  ctx.publication = pub_.get();
  ctx.headless = options_.headless;
  ctx.packagePath = options_.packagePath;
  ctx.args = options_.args;
  ctx.displaySwitch = options_.displaySwitch;
  ctx.channel = options_.channel;
  ctx.chained = chained_;
  ctx.fromFullScreen = (chainOptions_ & kChainFromFullScreen) != 0;
  ctx.clearVariables = (chainOptions_ & kChainClearVariables) != 0;
  ctx.closeWindows = (chainOptions_ & kChainCloseWindows) != 0;
  ctx.hiddenAtStart = !showAtStart_;
  ctx.shuttingDown = shuttingDown_;
  ctx.shutdownSource = shutdownSource_;
  return ctx;
}

// The subsystems take part through the lifecycle registry (runtime/Lifecycle.h);
// what is listed here is the window's own.
bool TWorkForm::FormCreate() {
  ResetRunState();
  LifecycleContext ctx = Life();
  // The display switch, the package, the single-instance hand-over, the
  // splash, RUNTIME.PUB.
  if (!OpenPublication(ctx)) return false;
  // Extraction folder, cursors, fonts, picture cache, dialogs, variables,
  // a test run's debugger, the start page asked for.
  Lifecycle().Load(ctx);
  if (!ctx.startFailure.empty()) {
    CloseStartSplash();
    startError_ = ctx.startFailure;
    startErrorShown_ = true;
    return false;
  }
  ApplyPublicationLook();
  if (!BuildPages()) {
    CloseStartSplash();
    return false;
  }
  if (!StartPasswordAccepted()) {
    CloseStartSplash();
    startError_.clear();
    return false;
  }
  initialising_ = false;
  ChooseStartPage(ctx.startPage);
  // Plug-ins, the objects' start notice (told whether this is a chained
  // load), the saved placement, the tray, the main menu.
  Lifecycle().Start(ctx);
  showAtStart_ = !ctx.hiddenAtStart;
  if (!showAtStart_) CloseStartSplash();
  return true;
}

void TWorkForm::ResetRunState() {
  initialising_ = true;
  startErrorShown_ = false;
  firstPaintPending_ = true;
  started_ = false;
  shuttingDown_ = false;
  closed_ = false;
  destroyed_ = false;
  showAtStart_ = true;
  NewGeneration();
  SetTerminating(false);
  SetSuspendCount(0);
  pub_ = std::make_unique<TPublication>();
  AnsiString cmdText;
  for (size_t i = 0; i < options_.args.size(); ++i) {
    if (i) cmdText.push_back('\r');
    cmdText += options_.args[i];
  }
  Globals().commandLineText = cmdText;
}

bool TWorkForm::OpenPublication(LifecycleContext& ctx) {
  TPackage& pkg = ThePackage();
  AnsiString why;
  Lifecycle().Opening(ctx);
  int result = kPackageUnusable;
  // A chained .pkg is read in its short form first; one written in the full
  // form (as vlpack writes them) is read as such.
  const AnsiString& pp = options_.packagePath;
  if (!chained_ && pkg.OpenEffectsPending() && pkg.HostPath() == pp) {
    // The start read it already (for the code page, the scale and the web
    // engine): what opening does happens now, in its place.
    pkg.ApplyOpenEffects();
    result = kPackageOpen;
  }
  if (result != kPackageOpen && chained_ && pp.size() > 4 &&
      SameTextAnsi(std::string_view(pp).substr(pp.size() - 4), ".pkg"))
    result = pkg.OpenPackage(options_.packagePath, true, &why);
  if (result != kPackageOpen) result = pkg.OpenPackage(options_.packagePath, false, &why);
  if (result == kPackageOpen) {
    // The single-instance hand-over (which may end the start), the splash.
    Lifecycle().Opened(ctx);
    if (ctx.endQuietly) {
      pkg.ClosePackage(false);
      startError_.clear();
      return false;
    }
    // A chained publication may come from another system than the first:
    // its own texts choose its code page (the first one's was chosen before
    // the run converted its command line).
    if (chained_) ApplyCodePage(ChooseCodePageOfPackage(pkg, CodePageOption()));
    TLoadOptions lo;
    lo.publicationKind = pkg.Header().PublicationKind;
    lo.progress = StartSplashProgress;
    AnsiString error;
    if (!LoadPublication(pkg, *pub_, lo, error)) result = kPackageUnusable;
  }
  if (result != kPackageOpen) {
    CloseStartSplash();
    startError_ = Msg(236) + "\r\r" + ErrorText(result);
    return false;
  }
  return true;
}

// What the window itself takes from the publication: its cursor, caption,
// the display's colour depth and the labels of SUBROUTINEACTION=.
void TWorkForm::ApplyPublicationLook() {
  const TPublicationSettings& s = pub_->settings;
  centralWidget()->setCursor(CursorForSlot(kCursorApplication));
  // Publications of Hebrew and Arabic systems read right to left: with 1
  // and 2 the fields, lists, scroll bars and dialogs are laid out that way
  // (objects keep the places their author gave them); with 3 only the
  // reading order changes, which the text's own letters decide.
  QGuiApplication::setLayoutDirection(s.bidiMode == 1 || s.bidiMode == 2 ? Qt::RightToLeft : Qt::LeftToRight);
  subroutineLabels_ = SubroutineLabels(s.subroutineAction);
  if (QScreen* scr = screen() ? screen() : QGuiApplication::primaryScreen()) SetDisplayColorDepth(scr->depth());
  setWindowTitle(AnsiToQString(TheDialogSettings().appTitle));
}

// The pages, the window's hooks, its layout and every object of every page.
bool TWorkForm::BuildPages() {
  const TPublicationSettings& s = pub_->settings;
  SetObjectEventsSuppressed(true);
  nav_->Build(*pub_);
  SetActivePages(nav_.get());
  InstallHooks();
  LayoutWindow(s.screenWidth, s.screenHeight);
  if (!BuildObjects()) return false;
  if (s.minPubWidth > 0 || s.minPubHeight > 0)
    centralWidget()->setMinimumSize(std::max(0, s.minPubWidth), std::max(0, s.minPubHeight));
  return true;
}

bool TWorkForm::StartPasswordAccepted() {
  const AnsiString& pw = pub_->settings.startPassword;
  return pw.empty() || PasswordDialog(pw) == PasswordResult::Accepted;
}

// The start page: the one a participant asked for (a screen saver's
// settings, /K<name>), else the package's. It becomes current without an
// action or a transition.
void TWorkForm::ChooseStartPage(int asked) {
  int start = asked > 0 ? asked : 1;
  const bool fromSwitch = asked > 0;
  const PackageHeader& h = ThePackage().Header();
  if (!fromSwitch && h.TestRun()) start = static_cast<int>(h.StartPage);
  if (start < 1 || start > PageCount()) start = PageCount() >= 1 ? 1 : 0;
  // The page list tells of the change when the page is not current yet; the
  // objects are entered here only when it did not (entering twice lays out
  // the start page's texts twice).
  TPageEvents& ev = nav_->Events();
  bool entered = false;
  std::function<void(int, bool)> enter = ev.pageEnter;
  ev.pageEnter = [&entered, &enter](int page, bool master) {
    entered = true;
    if (enter) enter(page, master);
  };
  nav_->MakeStartPageCurrent(start);
  ev.pageEnter = std::move(enter);
  if (!entered) Lifecycle().PageEnter(nav_->PageIndex(), nav_->ShowsMaster(nav_->PageIndex()));
}

void TWorkForm::FormShow() {
  if (!chained_) area_->hide();
  if (!showAtStart_ && !chained_)
    ;  // shown from the tray icon; the publication starts at that first paint
  else if (Settings().windowStyle == kWindowFullScreen)
    showFullScreen();
  else if (isFullScreen())
    showNormal();
  else
    show();
  pinnedPos_ = pos();
  pinned_ = true;
  ApplyShape();
  CloseStartSplash();
}

void TWorkForm::FirstPaint(bool chainedStart) {
  if (!firstPaintPending_) return;
  firstPaintPending_ = false;
  if (!chainedStart) {
    QCoreApplication::sendPostedEvents();
    TheClock().Sleep(150);
  }
  if (closed_) return;
  area_->show();
  SeedRandom(static_cast<uint64_t>(TheClock().WallMs()));
  LifecycleContext ctx = Life();
  // Plug-ins, a screen saver's mouse exit, the time variables' tick.
  Lifecycle().Started(ctx);
  RestartIdleTimer();
  started_ = true;
  if (onStarted) onStarted();
  SetObjectEventsSuppressed(false);
  nav_->ChangePage(nav_->PageIndex(), false);
  // A tray publication goes to the tray.
  Lifecycle().Running(ctx);
}

void TWorkForm::PostPageChange(int index) {
  QCoreApplication::postEvent(this, new TIntEvent(PageChangeEvent(), index));
  NotePostedWork();
}

// ---------------------------------------------------------------------------
// Actions, timers, input

void TWorkForm::RunPublicationAction(const AnsiString& text, std::string_view sourceName, uint8_t flags,
                                     uint8_t eventCode) {
  if (shuttingDown_ || text.empty()) return;
  const int origin = (eventCode == kEventPageEnter || eventCode == kEventPageExit) ? kOriginPage : kOriginPublication;
  RunAction(text, flags, eventCode, origin, sourceName);
}

bool TWorkForm::SubroutineExists(std::string_view label) const {
  for (const auto& l : subroutineLabels_)
    if (SameTextInvariant(l, label)) return true;
  return false;
}

void TWorkForm::InputLock(bool take) {
  if (take) {
    if (inputLock_++ == 0) BlockInput(true);
  } else if (inputLock_ > 0 && --inputLock_ == 0) {
    BlockInput(false);
  }
}

// The first take and the last release: the page area and every other window
// of the application, then the participants (the menus' top-level items).
void TWorkForm::BlockInput(bool on) {
  area_->setEnabled(!on);
  Lifecycle().InputBlock(on);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != this && (!on || w->isVisible())) w->setEnabled(!on);
}

// The variable store's change notice; [LastError] is traced by the store
// itself. Menus, then the objects, hear it through the registry (floating
// windows will, once they exist).
void TWorkForm::NotifyVariableChanged(const AnsiString& bracketName, const AnsiString& value) {
  Lifecycle().VarChanged(bracketName, value);
}

void TWorkForm::RestartIdleTimer() {
  const TPublicationSettings& s = Settings();
  if (!started_ || shuttingDown_ || !s.autoReturn || s.returnAction.empty()) return;
  idleTimer_.SetInterval(static_cast<int64_t>(std::max(1, s.returnTime)) * 1000);
}

void TWorkForm::IdleTick() {
  if (!inputLock_) RunPublicationAction(Settings().returnAction, "", 0, kEventIdle);
  RestartIdleTimer();
}

// The page's hot-keys and Tab order, Esc, F1 and the page keys are the
// participants' (pages/KeyNavigation.cpp); a key held back by the input lock
// goes nowhere.
bool TWorkForm::HandleKey(int key, Qt::KeyboardModifiers mods) {
  if (!isEnabled() || inputLock_) return true;
  return Lifecycle().Key(key, static_cast<unsigned>(mods.toInt()));
}

// The window's changes reach the participants (tray, floating windows,
// plug-ins) from the first paint until the window closes.
void TWorkForm::TellWindowState(TWindowChange change) {
  if (started_ && !closed_) Lifecycle().WindowState(change);
}

bool TWorkForm::eventFilter(QObject* watched, QEvent* e) {
  switch (e->type()) {
    case QEvent::KeyPress: {
      auto* w = qobject_cast<QWidget*>(watched);
      if (w && w->window() == this && started_ && !closed_) {
        RestartIdleTimer();
        auto* k = static_cast<QKeyEvent*>(e);
        if (HandleKey(k->key(), k->modifiers())) return true;
      }
      break;
    }
    case QEvent::MouseButtonPress: {
      RestartIdleTimer();
      // A movable window without a title bar (or a shaped one) is moved by
      // dragging the page background.
      const TPublicationSettings& st = Settings();
      auto* m = static_cast<QMouseEvent*>(e);
      if (watched == area_ && started_ && !closed_ && m->button() == Qt::LeftButton && (st.windowProps & kPropMovable) &&
          (st.windowStyle == kWindowShaped || (st.windowStyle == kWindowNormal && !(st.windowProps & kPropTitleBar))) &&
          windowHandle()) {
        windowHandle()->startSystemMove();
      }
      break;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
      RestartIdleTimer();
      break;
    default: break;
  }
  return QMainWindow::eventFilter(watched, e);
}

bool TWorkForm::event(QEvent* e) {
  const QEvent::Type t = e->type();
  if (t == TActionRequestEvent::EventType()) {
    if (!shuttingDown_) HandleMainActionRequest(e);
    return true;
  }
  if (t == FirstPaintEvent()) {
    FirstPaint(false);
    return true;
  }
  if (t == ChainEvent()) {
    // Only from the event loop with no action running: everything the old
    // publication's actions stood on may go now.
    if (!chainPending_) return true;
    if (RunningActions() > 0)
      chainAfterOutermost_ = true;
    else
      RunChainedLoad();
    return true;
  }
  if (t == PageChangeEvent()) {
    if (!shuttingDown_) nav_->ProcessPageChange(static_cast<TIntEvent*>(e)->value);
    return true;
  }
  if (t == ActivateActionEvent()) {
    QCoreApplication::sendPostedEvents();
    const bool deactivate = static_cast<TIntEvent*>(e)->value != 0;
    RunPublicationAction(deactivate ? Settings().deactivateAction : Settings().activateAction, "", 0,
                         deactivate ? kEventDeactivate : kEventActivate);
    return true;
  }
  if (t == CloseRequestEvent()) {
    RequestClose(static_cast<TShutdownSource>(static_cast<TIntEvent*>(e)->value));
    return true;
  }
  return QMainWindow::event(e);
}

void TWorkForm::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  // Minimised or back: the floating windows kept on top, the tray, plug-ins.
  if (e->type() == QEvent::WindowStateChange) {
    const bool was = static_cast<QWindowStateChangeEvent*>(e)->oldState() & Qt::WindowMinimized;
    if (isMinimized() != was) TellWindowState(isMinimized() ? TWindowChange::Minimised : TWindowChange::Restored);
  }
  if (e->type() != QEvent::ActivationChange || !started_ || shuttingDown_) return;
  const bool active = isActiveWindow();
  const AnsiString& text = active ? Settings().activateAction : Settings().deactivateAction;
  if (!text.empty()) {
    QCoreApplication::postEvent(this, new TIntEvent(ActivateActionEvent(), active ? 0 : 1));
    NotePostedWork();
  }
}

// ---------------------------------------------------------------------------
// Closing

bool TWorkForm::RequestClose(TShutdownSource source) {
  if (closed_) return true;
  if (inCloseQuery_) return false;
  // Safe mode: while the publication's dialogs are up, they go first (and
  // no more come); the close follows once they are gone.
  if (!TheMachine().Lets(MachineLeave::KeepUserIn) && DialogDriver::IsOpen()) {
    DialogDriver::CloseBox();
    return false;
  }
  if (source == ssCloseButton && (Settings().windowProps & kPropSystemMenu) && (Settings().windowProps & kPropNoClose))
    return false;
  shutdownSource_ = source;
  inCloseQuery_ = true;
  const bool accepted = FormCloseQuery();
  inCloseQuery_ = false;
  if (!accepted) return false;
  FormClose();
  return true;
}

void TWorkForm::closeEvent(QCloseEvent* e) {
  // Our own close: FormClose has run already. Anything else is the close box
  // (or the window manager ending the session).
  if (closed_ || RequestClose(ssCloseButton))
    e->accept();
  else
    e->ignore();
}

// Mail in progress, the exit password and the shut-down action are
// participants of the close query; any of them may refuse.
bool TWorkForm::FormCloseQuery() {
  LifecycleContext ctx = Life();
  const bool accepted = Lifecycle().CloseQuery(ctx);
  shutdownSource_ = ctx.shutdownSource;
  if (!accepted) return false;
  nav_->StopSlideShow();
  if (TVLPage* pg = nav_->CurrentPage(); pg && started_ && PageIndex() > 0)
    RunPublicationAction(pg->background.ExitAction, pg->name, kFlagNoPageChange, kEventPageExit);
  shuttingDown_ = true;
  initialising_ = true;
  ctx.shuttingDown = true;
  // The objects' shut-down notice.
  Lifecycle().Shutdown(ctx);
  return true;
}

void TWorkForm::FormClose() {
  idleTimer_.Stop();
  // The placement saved, the display cover, the embedded-file list.
  LifecycleContext ctx = Life();
  Lifecycle().Close(ctx);
  closed_ = true;
  if (chained_) return;  // the window stays for the next publication
  hide();
  if (onClosed) onClosed();
}

void TWorkForm::FormDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  idleTimer_.Stop();
  RemoveHooks();
  // Objects, variables, menus, dialog pictures, the picture cache, the
  // package, the fonts.
  LifecycleContext ctx = Life();
  Lifecycle().Destroy(ctx);
  if (ActivePages() == nav_.get()) SetActivePages(nullptr);
}

bool TWorkForm::BuildObjects() {
  TPageObjects& objects = TheObjects();
  LinkObjectsToPages(objects, *nav_);
  AnsiString error;
  if (!objects.Build(*pub_, [this](int page) { return area_->ObjectLayer(page); }, QPoint(0, 0), error)) {
    startError_ = Msg(236) + "\r\r" + error;
    return false;
  }
  const QRect pubRect(0, 0, std::max(1, Settings().screenWidth), std::max(1, Settings().screenHeight));
  for (int i = 0; i < objects.PageCount(); ++i) objects.AlignPage(i, pubRect);
  // The player's page switch reaches every subsystem, the objects among
  // them, through the lifecycle.
  TPageEvents& ev = nav_->Events();
  ev.pageLeave = [](int page, bool master) { Lifecycle().PageLeave(page, master); };
  ev.pageEnter = [](int page, bool master) { Lifecycle().PageEnter(page, master); };
  ev.pageShown = [](int page, bool master) { Lifecycle().PageShown(page, master); };
  ev.plugInPageChange = [](int index) { Lifecycle().PageChanging(index); };
  return true;
}

QImage TWorkForm::Screenshot() {
  QWidget* client = centralWidget();
  if (!area_->isVisible() && started_) area_->show();
  return client->grab().toImage();
}

void TWorkForm::InstallHooks() {
  qApp->installEventFilter(this);
  if (!links_) links_ = std::make_unique<TInterpreterLinks>(*this);
  SetVariableWatcher(links_.get());
  SetInterpreterHost(links_.get());
  SubroutineText() = Settings().subroutineAction;
}

void TWorkForm::RemoveHooks() {
  qApp->removeEventFilter(this);
  chainAfterOutermost_ = false;
  if (!links_) return;
  if (&VarWatch() == links_.get()) SetVariableWatcher(nullptr);
  if (&Interp() == links_.get()) SetInterpreterHost(nullptr);
}

// F1: the help file's contents (windows/Help.h; a headless run starts no
// program). No action asked for it, so a failure is shown as well as
// reported, except headless, where nobody would answer the box. False when
// the publication has no help file, so the key goes on to the page.
bool TWorkForm::OpenHelpContents() {
  if (Settings().helpFile.empty()) return false;
  AnsiString error;
  if (OpenPublicationHelp("", error)) return true;
  SetLastError(error);
  if (!options_.headless) ShowErrorMessage(error);
  return true;
}

}  // namespace vl
