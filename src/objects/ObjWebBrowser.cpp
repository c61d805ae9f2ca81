// The web-browser object: URLs and the package's scheme, player links, the
// before-navigation action and the URL variables, around the engine pane.
#include "objects/ObjWebBrowser.h"

#include <QPainter>
#include <algorithm>
#include <QPointer>
#include <QResizeEvent>
#include <QVariantMap>

#include "actions/Interpreter.h"
#include "actions/Vars.h"
#include "objects/BrowserLinks.h"
#include "objects/BrowserToolBar.h"
#include "objects/PageObjects.h"
#include "platform/SafeMode.h"
#include "platform/WinPath.h"
#include "runtime/Clock.h"
#include "runtime/Lifecycle.h"
#include "runtime/LoadHook.h"
#include "runtime/Machine.h"
#include "runtime/Publication.h"
#include "runtime/Messages.h"
#include "runtime/Package.h"

namespace vl {

namespace {

// This and the next three accessors hold function-local statics shared by every browser object,
// each created on first use.
WebPaneMaker& Maker() {
  static WebPaneMaker maker;
  return maker;
}

TLoadHook& Loader() {
  static TLoadHook hook;
  return hook;
}

TVellionWebBrowser::WindowOpener& Opener() {
  static TVellionWebBrowser::WindowOpener opener;
  return opener;
}

AnsiString& TitlePrefixStore() {
  static AnsiString prefix;
  return prefix;
}

// How long a page may take before an action waiting for it goes on.
constexpr int kPageAnswerMs = 15000;

const char* const kNoEngineNotice = "Requires Internet Explorer 4+";

// Reads or writes the first form element of that name in the document and
// its frames (only in the frame named, when one is), by the rules of each
// kind of element. Answers {found, value, error}.
const char* const kElementScript = R"JS(
(function (frameName, name, write, value) {
  function same(a, b) { return String(a).toUpperCase() === String(b).toUpperCase(); }
  function truth(t) {
    t = String(t); var plus = t.indexOf('+'); if (plus >= 0) t = t.substring(0, plus);
    return ['TRUE', 'T', 'YES', 'CHECKED', 'OK', '1'].indexOf(t.trim().toUpperCase()) >= 0;
  }
  var docs = [];
  (function walk(w, top) {
    var doc = null;
    try { doc = w.document; } catch (e) { doc = null; }
    if (doc && (frameName === '' ? true : (!top && same(w.name, frameName)))) docs.push(doc);
    var n = 0; try { n = w.frames.length; } catch (e) { n = 0; }
    for (var i = 0; i < n; ++i) walk(w.frames[i], false);
  })(window, true);
  var sawRadio = false;
  for (var d = 0; d < docs.length; ++d) {
    var forms = docs[d].forms;
    for (var f = 0; f < forms.length; ++f) {
      var els = forms[f].elements;
      for (var i = 0; i < els.length; ++i) {
        var el = els[i];
        if (!el.name || !same(el.name, name)) continue;
        var tag = el.tagName.toUpperCase(), type = String(el.type || '').toLowerCase();
        if (tag === 'INPUT' && type === 'radio') {
          sawRadio = true;
          if (write) { if (same(el.value, value)) { el.checked = true; return {found: true, value: ''}; } continue; }
          if (el.checked) return {found: true, value: String(el.value)};
          continue;
        }
        if (tag === 'INPUT' && type === 'checkbox') {
          if (write) { el.checked = truth(value); return {found: true, value: ''}; }
          return {found: true, value: el.checked ? 'Checked' : ''};
        }
        if (tag === 'INPUT' && type === 'file') {
          if (write) return {found: true, error: 'A file field cannot be filled in by an action.'};
          return {found: true, value: String(el.value)};
        }
        if (tag === 'SELECT') {
          if (write) {
            var parts = String(value).split('|').map(function (s) { return s.toUpperCase(); });
            for (var o = 0; o < el.options.length; ++o)
              el.options[o].selected = parts.indexOf(String(el.options[o].value).toUpperCase()) >= 0;
            return {found: true, value: ''};
          }
          var picked = [];
          for (var o = 0; o < el.options.length; ++o) if (el.options[o].selected) picked.push(el.options[o].value);
          return {found: true, value: picked.join('\r')};
        }
        if (tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'BUTTON') {
          if (write) { el.value = value; return {found: true, value: ''}; }
          return {found: true, value: String(el.value)};
        }
      }
    }
  }
  // Radio buttons of that name with none checked read as empty.
  if (sawRadio && !write) return {found: true, value: ''};
  return {found: false};
})
)JS";


}  // namespace

QString JsStringLiteral(const QString& text) {
  QString out = "'";
  for (QChar c : text) {
    const ushort u = c.unicode();
    if (c == '\\' || c == '\'')
      out += '\\', out += c;
    else if (u < 0x20 || u == 0x2028 || u == 0x2029)
      out += QString("\\u%1").arg(u, 4, 16, QChar('0'));
    else
      out += c;
  }
  return out + "'";
}

// Only the package's scheme, the flash scheme, vellion, about, data and blob pass. http, https and
// file are refused unless the machine lets other addresses (see RefusedInSafeMode).
bool SafePaneUrl(const QUrl& url) {
  // The test build without the player's own checks leaves it to the sandbox.
  if (SafeOwnChecksOff()) return true;
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String(kPackScheme.data(), static_cast<qsizetype>(kPackScheme.size())) ||
         scheme == QLatin1String(kFlashScheme) || scheme == QLatin1String("vellion") ||
         scheme == QLatin1String("about") || scheme == QLatin1String("data") || scheme == QLatin1String("blob");
}

void SetWebPaneMaker(WebPaneMaker maker) { Maker() = std::move(maker); }
void SetWebEngineLoader(std::function<void()> loader) { Loader().Set(std::move(loader)); }
// While no maker is set, the loader is asked to run once; afterwards this only reports whether a
// maker exists.
bool WebPaneAvailable() {
  // The engine loads when it is first needed.
  if (!Maker()) Loader().RunOnce();
  return static_cast<bool>(Maker());
}
// Answers null when no engine can be loaded; callers test the result.
std::unique_ptr<TWebPane> MakeWebPane(QWidget* parent, const TWebPaneOptions& options, TWebPaneEvents events) {
  if (!WebPaneAvailable()) return nullptr;
  return Maker()(parent, options, std::move(events));
}

void TVellionWebBrowser::SetWindowOpener(WindowOpener opener) { Opener() = std::move(opener); }

// A popup browser copies the opener's actions, URL variable and security settings. It is forced
// floating, trapping further popups and showing both bars. The default URL and the status and
// title variable names are not copied.
void TVellionWebBrowser::TakeOverFrom(const TVellionWebBrowser& o) {
  Floating = true;
  TrapPopupWindows = true;
  ShowToolBar = ShowStatusBar = true;
  BeforeAction = o.BeforeAction;
  AfterAction = o.AfterAction;
  DownloadBeginAction = o.DownloadBeginAction;
  DownloadCompleteAction = o.DownloadCompleteAction;
  SilentMode = o.SilentMode;
  AllowContextMenu = o.AllowContextMenu;
  URLVarName = o.URLVarName;
  EnhancedSecurity = o.EnhancedSecurity;
}

// The engine's new window is the pane of the browser the opener makes, or none. In silent mode the
// last link seen in the status text is opened in this browser on a zero-delay timer, once the
// engine has returned. The QPointer drops it if the object is gone.
TWebPane* TVellionWebBrowser::NewWindow() {
  if (TrapPopupWindows && Opener()) {
    TVellionWebBrowser* b = Opener()(*this);
    return b ? b->Pane() : nullptr;
  }
  // Without a window of its own a silent browser follows the link it
  // showed last instead.
  if (SilentMode && !Txt.empty()) {
    QPointer<TVellionWebBrowser> self(this);
    const AnsiString link = Txt;
    TheClock().StartTimer(0, [self, link] {
      if (self) self->SetURL(link);
    });
  }
  return nullptr;
}

void TVellionWebBrowser::SetTitleLinkPrefix(const AnsiString& prefix) { TitlePrefixStore() = prefix; }
const AnsiString& TVellionWebBrowser::TitleLinkPrefixNow() { return TitlePrefixStore(); }

TVellionWebBrowser::TVellionWebBrowser(QWidget* owner, int objType) : TWebPaneObj(owner, objType) {}

TVellionWebBrowser::~TVellionWebBrowser() { DestroyPane(); }

// Variable names are cleared only when the raw text is empty, not when it is whitespace.
bool TVellionWebBrowser::ApplyKey(const TObjectKey& key, const TObjectReadContext& ctx) {
  switch (key.id) {
    case TPubKey::ObjAction: BeforeAction = key.Action(); return true;
    case TPubKey::ObjEnterAction: DownloadBeginAction = key.Action(); return true;
    case TPubKey::ObjExitAction: DownloadCompleteAction = key.Action(); return true;
    case TPubKey::NavCompAction: AfterAction = TextValue(key); return true;
    case TPubKey::VarName: StatusVarName = key.raw.empty() ? AnsiString() : NormalizeVarName(key.raw); return true;
    case TPubKey::TitleVarName: TitleVarName = key.raw.empty() ? AnsiString() : NormalizeVarName(key.raw); return true;
    case TPubKey::UrlVarName: URLVarName = key.raw.empty() ? AnsiString() : NormalizeVarName(key.raw); return true;
    case TPubKey::ScrollBar: HideScrollBars = key.flag; return true;
    case TPubKey::FileName: DefaultURL = key.raw; return true;
    case TPubKey::ContextMenu: AllowContextMenu = key.flag; return true;
    case TPubKey::SilentMode: SilentMode = key.flag; return true;
    case TPubKey::TrapPopups: TrapPopupWindows = key.flag; return true;
    case TPubKey::ShowToolbar: ShowToolBar = key.flag; return true;
    case TPubKey::ShowStatusBar: ShowStatusBar = key.flag; return true;
    case TPubKey::EnhSecurity: EnhancedSecurity = key.flag; return true;
    default: return TVellionObj::ApplyKey(key, ctx);
  }
}

void TVellionWebBrowser::Loaded() {
  if (!DefaultURL.empty()) SetDefaultURL(DefaultURL);
}

void TVellionWebBrowser::SetVar(const AnsiString& name, const AnsiString& value) {
  if (!name.empty()) SetVariable(name, value);
}

// A '[' marks variable references; watching them lets OnVarChanged re-navigate when one changes.
void TVellionWebBrowser::SetDefaultURL(const AnsiString& url) {
  DefaultURL = url;
  defaultUsesVariables_ = url.find('[') != AnsiString::npos;
  if (defaultUsesVariables_) WatchVariablesIn(url);
  SetURL(url);
}

void TVellionWebBrowser::SetURL(const AnsiString& url) {
  html_.clear();
  htmlPending_ = false;
  AnsiString u = url;
  // A packed file of the publication is read through the package's scheme.
  if (!u.empty() && !IsInternetAddress(u) && ThePackage().IsOpen() &&
      ThePackage().FindEntry(ThePackage().ResolveBareName(FileNamePart(ResolveObjectFileName(u)))))
    u = AnsiString(kPackScheme) + ":" + AnsiString(FileNamePart(ResolveObjectFileName(u)));
  // An unchanged address does not reload; GoHome clears url_ first to force it.
  if (u == url_) return;
  url_ = u;
  Navigate();
}

// Clearing url_ makes a later SetURL to the previous address navigate again.
void TVellionWebBrowser::LoadFromString(const AnsiString& html) {
  url_.clear();
  html_ = html;
  htmlPending_ = true;
  Navigate();
}

void TVellionWebBrowser::GoHome() {
  url_.clear();
  SetURL(DefaultURL);
}

QUrl TVellionWebBrowser::EngineUrl(const AnsiString& given) const {
  AnsiString url = given;
  if (url == url_ && url == DefaultURL && defaultUsesVariables_) url = ResolveObjectFileName(url);
  if (url.empty()) return QUrl("about:blank");
  const AnsiString packPrefix = AnsiString(kPackScheme) + ":";
  if (AnsiUpper(url).rfind(AnsiUpper(packPrefix), 0) == 0) {
    QUrl q;
    q.setScheme(QString::fromLatin1(kPackScheme.data(), kPackScheme.size()));
    q.setPath(AnsiToQString(url.substr(packPrefix.size())));
    return q;
  }
  if (IsInternetAddress(url)) {
    if (AnsiUpper(url).rfind("WWW.", 0) == 0) url = "http://" + url;
    return QUrl(AnsiToQString(url));
  }
  if (ThePackage().IsOpen()) {
    const AnsiString entry = ThePackage().ResolveBareName(FileNamePart(url));
    if (ThePackage().FindEntry(entry)) {
      QUrl q;
      q.setScheme(QString::fromLatin1(kPackScheme.data(), kPackScheme.size()));
      q.setPath(AnsiToQString(FileNamePart(url)));
      return q;
    }
  }
  // Another address of the engine's ("about:blank", "data:...").
  const QUrl asGiven(AnsiToQString(url));
  // A one-letter scheme is refused here, so a Windows path such as "C:\page.htm" (scheme "c")
  // falls through to the host file path.
  if (asGiven.isValid() && asGiven.scheme().size() > 1) return asGiven;
  // A file on this host, named the Windows way (a missing one shows the
  // engine's page saying so).
  const std::string path = HostFilePath(url);
  if (path.empty()) return QUrl("about:blank");
  return QUrl::fromLocalFile(QString::fromStdString(path));
}

// Does nothing without a pane or while hidden; OnPageShown calls it again once the pane exists.
// Pending HTML is loaded directly, without the before action or the safe-mode check.
void TVellionWebBrowser::Navigate() {
  if (!pane_ || !VisibleState) return;
  if (htmlPending_) {
    htmlPending_ = false;
    pane_->LoadHtml(AnsiToQString(html_));
    return;
  }
  const QUrl target = EngineUrl(url_);
  if (RefusedInSafeMode(target)) return;
  AnsiString handBack;
  // The package's URLs are shown as scheme plus path, then stripped of the scheme, which is the
  // text the URL variable and the action see.
  const AnsiString shown = WithoutPackScheme(QStringToAnsi(target.scheme() == QLatin1String(kPackScheme.data())
                                                               ? target.scheme() + ":" + target.path()
                                                               : target.toString()));
  if (!RunBeforeAction(shown, handBack)) return;
  // When the action left the address unchanged, the resolved target is reused instead of being
  // resolved again.
  approved_ = handBack == shown ? target : EngineUrl(handBack);
  // Safe mode is checked again because the action can replace the address.
  if (RefusedInSafeMode(approved_)) return;
  // The pane is tested again because the before action can destroy it.
  if (pane_) pane_->Navigate(approved_);
}

bool TVellionWebBrowser::RefusedInSafeMode(const QUrl& url) {
  if (TheMachine().Lets(MachineLeave::OtherAddresses) || SafePaneUrl(url)) return false;
  SetLastError(SafeRefusalMessage("web page", QStringToAnsi(url.toString())));
  return true;
}

// The URL variable is written before the action, so the action can read and rewrite it. An emptied
// variable cancels the navigation, and so does the object being destroyed during the action.
// Without a URL variable the shown address is handed back unchanged. With runBeforeAction_ off,
// the action is skipped but the variable is still read back.
bool TVellionWebBrowser::RunBeforeAction(const AnsiString& shown, AnsiString& handBack) {
  SetVar(URLVarName, shown);
  handBack = shown;
  if (runBeforeAction_ && !BeforeAction.empty() && !ObjectEventsSuppressed()) {
    QPointer<TVellionWebBrowser> alive(this);
    RunAction(BeforeAction, kFlagNoPageChange, evBrowserBefore, objType_, name_);
    if (!alive) return false;
  }
  if (!URLVarName.empty()) {
    handBack = ExpandReference(URLVarName);
    if (handBack.empty()) return false;
  }
  return true;
}

// Answers true to let the engine go on. Player links never navigate: their action runs and the
// engine is stopped. When `ours` is set, the navigation proceeds without the before action.
bool TVellionWebBrowser::BeforeNavigate(const QUrl& url, bool ours) {
  const AnsiString text = QStringToAnsi(QString::fromLatin1(url.toEncoded()));
  AnsiString action;
  if (PlayerLinkAction(text, TitleLinkPrefixNow(), action)) {
    RunObjectAction(action, evBrowserLink, EnhancedSecurity ? kFlagFromBrowser : 0);
    return false;
  }
  if (ours) return true;
  const AnsiString shown = WithoutPackScheme(QStringToAnsi(
      url.scheme() == QLatin1String(kPackScheme.data()) ? url.scheme() + ":" + url.path() : url.toString()));
  const bool needsAction = runBeforeAction_ && !BeforeAction.empty() && !ObjectEventsSuppressed();
  // With no action to run, only the URL variable is updated and the engine proceeds at once.
  if (!needsAction) {
    SetVar(URLVarName, shown);
    return true;
  }
  // The engine asks from inside its own machinery, where an action must not
  // run: the navigation is held back, the action runs at once after, and
  // what it leaves in the URL variable is then opened (or nothing, when it
  // emptied it).
  QPointer<TVellionWebBrowser> self(this);
  TheClock().StartTimer(0, [self, shown] {
    if (!self || !self->pane_) return;
    AnsiString handBack;
    // self is tested again after the action, since the action may delete the browser or its pane.
    if (!self->RunBeforeAction(shown, handBack) || !self || !self->pane_) return;
    self->approved_ = self->EngineUrl(handBack);
    if (self->RefusedInSafeMode(self->approved_)) return;
    self->pane_->Navigate(self->approved_);
  });
  return false;
}

// With events suppressed, neither url_ nor the URL variable changes. data: addresses do not
// replace url_, so HTML loaded that way keeps the previous address.
void TVellionWebBrowser::NavigateComplete(const QUrl& url) {
  if (ObjectEventsSuppressed()) return;
  const AnsiString location = QStringToAnsi(
      url.scheme() == QLatin1String(kPackScheme.data()) ? url.scheme() + ":" + url.path() : url.toString());
  if (location.rfind("data:", 0) != 0) url_ = location;
  SetVar(URLVarName, WithoutPackScheme(location));
  RunObjectAction(AfterAction, evBrowserAfter, 0);
}

// Player links and title-prefixed links blank the status. Txt keeps the last status text that
// looks like a link, which NewWindow opens in silent mode.
void TVellionWebBrowser::StatusText(const QString& text) {
  const AnsiString t = QStringToAnsi(text);
  const AnsiString upper = AnsiUpper(t);
  const AnsiString& prefix = TitleLinkPrefixNow();
  if (upper.rfind("VELLION:", 0) == 0 || (!prefix.empty() && upper.rfind(prefix, 0) == 0))
    status_.clear();
  else
    status_ = WithoutPackScheme(t);
  SetVar(StatusVarName, status_);
  const AnsiString packPrefix = AnsiString(kPackScheme) + ":";
  if (AnsiUpper(t).rfind(AnsiUpper(packPrefix), 0) == 0) {
    Txt = t;
  } else {
    const AnsiString lower = AnsiLower(t);
    for (std::string_view mark : {"http:", "www.", "file:", "https:"})
      if (lower.find(mark) != AnsiString::npos) {
        Txt = t;
        break;
      }
  }
}

// Every callback holds a QPointer, so one arriving after the object is gone does nothing;
// beforeNavigate then answers false. The toolbar and layout are made only once a pane exists.
void TVellionWebBrowser::CreatePane() {
  if (pane_ || !WebPaneAvailable()) return;
  TWebPaneOptions o;
  o.allowContextMenu = AllowContextMenu;
  o.hideScrollBars = HideScrollBars;
  o.titlePrefix = AnsiToQString(TitleLinkPrefixNow());
  TWebPaneEvents ev;
  QPointer<TVellionWebBrowser> self(this);
  ev.beforeNavigate = [self](const QUrl& url, bool ours) { return self ? self->BeforeNavigate(url, ours) : false; };
  ev.navigateComplete = [self](const QUrl& url) {
    if (self) self->NavigateComplete(url);
  };
  ev.titleChanged = [self](const QString& t) {
    if (!self) return;
    // Until the page names itself the engine gives its address as the
    // title: the package's scheme stays inside the player, so that shows as
    // the document's file name, as in the URL variable.
    self->title_ = WithoutPackScheme(QStringToAnsi(t));
    self->SetVar(self->TitleVarName, self->title_);
    if (self->onTitle) self->onTitle(self->title_);
  };
  ev.statusText = [self](const QString& t) {
    if (!self) return;
    self->StatusText(t);
    self->update(self->StatusBarRect());
  };
  ev.progress = [self](int percent) {
    if (!self) return;
    // Out-of-range percentages from the engine are clamped to 0..100.
    self->progress_ = std::clamp(percent, 0, 100);
    self->update(self->StatusBarRect());
  };
  ev.loadStarted = [self] {
    if (!self) return;
    if (self->toolBar_) self->toolBar_->SetLoading(true);
    self->RunObjectAction(self->DownloadBeginAction, evDownloadBegin, 0);
  };
  ev.historyChanged = [self](bool canBack, bool canForward) {
    if (self && self->toolBar_) self->toolBar_->SetHistory(canBack, canForward);
  };
  ev.loadFinished = [self](bool) {
    if (!self) return;
    if (self->toolBar_) self->toolBar_->SetLoading(false);
    // Forcing 100 hides the progress box, which DrawStatusBar shows only below 100.
    self->progress_ = 100;
    self->update(self->StatusBarRect());
    self->RunObjectAction(self->DownloadCompleteAction, evDownloadComplete, 0);
  };
  ev.newWindow = [self]() -> TWebPane* { return self ? self->NewWindow() : nullptr; };
  ev.refusedBySafeMode = [self](const QUrl& url) {
    // Told from inside the engine: the message (a dialog, perhaps) comes
    // once the engine is back.
    TheClock().StartTimer(0, [self, url] {
      if (self) self->RefusedInSafeMode(url);
    });
  };
  ev.closeRequested = [self] {
    if (self && self->onCloseRequested) self->onCloseRequested();
  };
  // The page's vlExecAction: queued as the page's player links are, under
  // the same restrictions.
  ev.automationAction = [self](const AnsiString& action) {
    if (self) self->RunObjectAction(action, evBrowserLink, self->EnhancedSecurity ? kFlagFromBrowser : 0);
  };
  pane_ = MakeWebPane(this, o, std::move(ev));
  if (!pane_) return;
  CreateToolBar();
  LayoutPane();
  pane_->Widget()->setVisible(VisibleState);
}

// pane_ is emptied before the reset, so any callback reached meanwhile sees no pane.
void TVellionWebBrowser::DestroyPane() {
  if (!pane_) return;
  // The engine may still be inside one of its callbacks: the widget goes
  // once the event loop is back.
  std::unique_ptr<TWebPane> pane = std::move(pane_);
  pane->Widget()->hide();
  pane.reset();
  if (toolBar_) {
    toolBar_->hide();
    toolBar_->deleteLater();
  }
  toolBar_.clear();
}

TBrowserToolBar* TVellionWebBrowser::ToolBar() const { return toolBar_.data(); }

// Made at most once, and only when the toolbar is to be shown.
void TVellionWebBrowser::CreateToolBar() {
  if (!ShowToolBar || toolBar_) return;
  QPointer<TVellionWebBrowser> self(this);
  toolBar_ = new TBrowserToolBar(*this, Floating, [self](int number) {
    if (self) self->ToolBarPressed(number);
  });
  toolBar_->setVisible(VisibleState);
}

// Buttons 1 to 4 are back, forward, stop and reload; other numbers are ignored.
void TVellionWebBrowser::ToolBarPressed(int number) {
  if (!pane_) return;
  switch (number) {
    case 1: pane_->Back(); break;
    case 2: pane_->Forward(); break;
    case 3: pane_->Stop(); break;
    case 4: pane_->Reload(); break;
    default: break;
  }
}

// The bar is 23 pixels high at the bottom, inside a one-pixel inset when there is a border.
// Example: height 200 with a border gives inner bottom 198, so the bar spans 176..198.
QRect TVellionWebBrowser::StatusBarRect() const {
  if (!ShowStatusBar) return {};
  const int inset = LineWidth() > 0 ? 1 : 0;
  const QRect inner = rect().adjusted(inset, inset, -inset, -inset);
  return QRect(inner.left(), inner.bottom() - 22, inner.width(), 23);
}

// The toolbar's LayOut answers the height it takes from the top; the pane ends one pixel above the
// status bar.
void TVellionWebBrowser::LayoutPane() {
  if (!pane_) return;
  const int inset = LineWidth() > 0 ? 1 : 0;
  QRect area = rect().adjusted(inset, inset, -inset, -inset);
  if (toolBar_) area.setTop(area.top() + toolBar_->LayOut(area));
  if (ShowStatusBar) area.setBottom(StatusBarRect().top() - 1);
  pane_->Widget()->setGeometry(area);
}

// The progress box is 100×15, 4 pixels from the right edge. Its fill is (98*progress)/100 wide, so
// 50% gives 49 pixels.
void TVellionWebBrowser::DrawStatusBar(QPainter& p) {
  const QRect bar = StatusBarRect();
  if (bar.isEmpty()) return;
  p.save();
  p.fillRect(bar, DisplayColor(FillColor));
  if (LineWidth() > 0) {
    // The edge facing the page, in the object's line colour.
    p.setPen(DisplayColor(LineColor));
    p.drawLine(bar.topLeft(), bar.topRight());
  }
  const bool showProgress = progress_ < 100;
  const QRect progress(bar.left() + bar.width() - 104, bar.top() + 4, 100, 15);
  QRect text = bar.adjusted(4, 1, -4, 0);
  if (showProgress) text.setRight(progress.left() - 4);
  p.setFont(ObjectFont());
  p.setPen(DisplayColor(FontColor));
  const QString shown = p.fontMetrics().elidedText(AnsiToQString(status_), Qt::ElideRight, text.width());
  p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  if (showProgress) {
    p.setPen(QColor(128, 128, 128));
    p.setBrush(Qt::NoBrush);
    p.drawRect(progress.adjusted(0, 0, -1, -1));
    p.fillRect(QRect(progress.left() + 1, progress.top() + 1, (progress.width() - 2) * progress_ / 100,
                     progress.height() - 2),
               QColor(0, 0, 160));
  }
  p.restore();
}

void TVellionWebBrowser::DrawShape(QPainter& p) {
  TVellionObj::DrawShape(p);
  DrawStatusBar(p);
  // The notice is drawn only when no engine could be made.
  if (!WebPaneAvailable()) DrawNotice(p, kNoEngineNotice);
}

// Publishes the current title, possibly empty, when the page starts.
void TVellionWebBrowser::OnStart(const TObjectStart&) { SetVar(TitleVarName, title_); }

// The pane is made on the first show after each leave. html_ survives the leave, so loaded HTML is
// shown again. runBeforeAction_ is off only for this one Navigate.
void TVellionWebBrowser::OnPageShown() {
  shown_ = true;
  if (pane_) return;
  CreatePane();
  if (!pane_) return;
  if (!html_.empty()) htmlPending_ = true;
  // The page's own opening runs without the before action.
  runBeforeAction_ = false;
  Navigate();
  runBeforeAction_ = true;
}

// The pane goes when the page is left, while url_ and html_ stay for the next show.
void TVellionWebBrowser::OnPageLeave() {
  shown_ = false;
  DestroyPane();
}

void TVellionWebBrowser::SetVisibleState(bool on) {
  TWebPaneObj::SetVisibleState(on);
  if (toolBar_) toolBar_->setVisible(on);
}

void TVellionWebBrowser::OnVarChanged(const AnsiString& bracketName, const AnsiString& value) {
  TVellionObj::OnVarChanged(bracketName, value);
  // Re-navigates only while the default URL with variables is still the current address.
  if (defaultUsesVariables_ && TextUsesVariable(DefaultURL, bracketName) && url_ == DefaultURL) Navigate();
}

bool TVellionWebBrowser::CommandSetFileName(const AnsiString& file) {
  SetURL(file);
  return true;
}

bool TVellionWebBrowser::CommandInfo(int word, AnsiString& out) const {
  // Only word 7 is answered, with the current address.
  if (word != 7) return false;
  out = url_;
  return true;
}

bool TVellionWebBrowser::CommandRefresh() {
  if (pane_) pane_->Reload();
  return true;
}

// "frame.name" is split at the first dot, and each part is trimmed. The script is the function
// expression called with escaped literals. Selected options come back joined by carriage returns.
bool TVellionWebBrowser::ElementValue(const AnsiString& element, bool write, const AnsiString& value,
                                      AnsiString& out) {
  if (!pane_) {
    SetLastError(Msg(348));
    return false;
  }
  AnsiString frame, name = AnsiString(TrimView(element));
  const size_t dot = name.find('.');
  if (dot != AnsiString::npos) {
    frame = AnsiString(TrimView(std::string_view(name).substr(0, dot)));
    name = AnsiString(TrimView(std::string_view(name).substr(dot + 1)));
  }
  const QString script = QString::fromLatin1(kElementScript) + "(" + JsStringLiteral(AnsiToQString(frame)) + "," +
                         JsStringLiteral(AnsiToQString(name)) + "," + (write ? "true" : "false") + "," +
                         JsStringLiteral(AnsiToQString(value)) + ")";
  // Waits up to 15 seconds for the page, then tests the pane again in case it went meanwhile.
  pane_->WaitReady(kPageAnswerMs);
  QVariant result;
  QString error;
  if (!pane_ || !pane_->RunScript(script, true, result, error)) {
    SetLastError(QStringToAnsi(error));
    return false;
  }
  const QVariantMap m = result.toMap();
  // A missing element, an error from the script and a value are told apart by the answer's keys,
  // in that order.
  if (!m.value("found").toBool()) {
    SetLastError("\"" + element + "\"||" + Msg(347));
    return false;
  }
  if (m.contains("error")) {
    SetLastError(QStringToAnsi(m.value("error").toString()));
    return false;
  }
  out = QStringToAnsi(m.value("value").toString());
  return true;
}

VL_OBJECT_CLASS(TVellionWebBrowser);

namespace {

// The link prefix follows the publication's title.
const LifecycleRegistrar kLife("web-links", [](LifecycleParticipant& p) {
  // The prefix is read when a pane is made, so a pane already open keeps the prefix it was given.
  p.load = [](LifecycleContext& ctx) {
    TVellionWebBrowser::SetTitleLinkPrefix(ctx.publication ? TitleLinkPrefix(ctx.publication->settings.title)
                                                           : AnsiString());
  };
  p.destroy = [](LifecycleContext&) { TVellionWebBrowser::SetTitleLinkPrefix({}); };
});

}  // namespace

}  // namespace vl
