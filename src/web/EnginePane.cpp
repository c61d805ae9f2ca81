// The web-browser object's pane on Qt WebEngine: one private, off-the-record
// profile for the run, the package's scheme served straight from the
// package, player links handed to the object, and every answer the page
// owes an action waited for on the one clock.
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QMimeDatabase>
#include <QPageLayout>
#include <QPointer>
#include <QWebEngineFindTextResult>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <memory>
#include <optional>

#include "objects/BrowserLinks.h"
#include "objects/WebPane.h"
#include "runtime/Clock.h"
#include "runtime/MachineFiles.h"
#include "runtime/CodePage.h"
#include "runtime/Machine.h"
#include "runtime/Package.h"
#include "runtime/RealTimeHold.h"
#include "web/Automation.h"

namespace vl {

namespace {

const QString kPackSchemeName = QString::fromLatin1(kPackScheme.data(), static_cast<int>(kPackScheme.size()));

// A page that never finishes loading holds virtual time to real time no
// longer than this; then the run goes on without it.
constexpr int64_t kLoadHoldMs = 15000;
// After a load the first frame is composed in the engine's own time.
constexpr int64_t kFirstFrameMs = 150;

// Serves "vellion-ie:" names from the package: the file-name part of the
// path, resolved as bare names are, whatever folders the path names.
class TPackageSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    const QString path = job->requestUrl().path(QUrl::FullyDecoded);
    const qsizetype cut = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    const QString fileName = path.mid(cut + 1);
    TPackage& pkg = ThePackage();
    if (fileName.isEmpty() || !pkg.IsOpen()) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    const AnsiString entry = pkg.ResolveBareName(QStringToAnsi(fileName));
    std::string data;
    if (!pkg.FindEntry(entry) || pkg.LoadEntryToMemory(entry, data) != 0) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(QByteArray(data.data(), static_cast<qsizetype>(data.size())));
    buffer->open(QIODevice::ReadOnly);
    static const QMimeDatabase mimes;
    QByteArray type = mimes.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name().toLatin1();
    if (type == "application/octet-stream")
      type = mimes.mimeTypeForData(buffer->data()).name().toLatin1();
    // A packed page that names no character set is in the publication's
    // code page, as its author's browser read it.
    if (type.startsWith("text/") && ActiveCodePage() != 1252 &&
        !buffer->data().left(2048).toLower().contains("charset"))
      type += ";charset=" + QByteArray::fromStdString(CodePageMimeName(ActiveCodePage()));
    job->reply(type, buffer);
  }
};

// "vellion-flash:" serves the movie player's files and the movies objects
// registered, nothing else.
class TFlashSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    const QString path = job->requestUrl().path(QUrl::FullyDecoded);
    QByteArray data;
    QString name;
    if (path.startsWith("/ruffle/")) {
      name = path.mid(8);
      const QString folder = RuffleFolder();
      if (folder.isEmpty() || name.isEmpty() || name.contains('/') || name.contains('\\') || name.startsWith('.')) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
      }
      std::string bytes;
      if (MachineFiles().ReadWhole(QFile::encodeName(folder + "/" + name).toStdString(), bytes) != 0) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
      }
      data = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    } else if (path.startsWith("/movie/")) {
      const QString rest = path.mid(7);
      const qsizetype slash = rest.indexOf('/');
      name = rest.mid(slash + 1);
      if (slash <= 0 || !ReadPaneFile(rest.left(slash), data)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
      }
    } else {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(data);
    buffer->open(QIODevice::ReadOnly);
    QByteArray type = "application/octet-stream";
    if (name.endsWith(".js")) type = "text/javascript";
    else if (name.endsWith(".wasm")) type = "application/wasm";
    else if (name.endsWith(".swf", Qt::CaseInsensitive)) type = "application/x-shockwave-flash";
    job->reply(type, buffer);
  }
};

// "vellion:" only ever means a link to follow: nothing is loaded from it.
class TLinkSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};

// In safe mode a pane reaches nothing outside the package: every request
// of another scheme (the internet, files, FTP) is blocked before it starts,
// whatever asked for it (a page's script, an image, a form, a navigation, a
// frame, a movie). Outside safe mode panes load what they are given.
class TSafeModeInterceptor : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QUrl url = info.requestUrl();
    if (!TheMachine().Lets(MachineLeave::OtherAddresses) && !SafePaneUrl(url) &&
        url.scheme() != QLatin1String(kAutomationScheme))
      info.block(true);
  }
};

// Connections that no request interceptor sees (WebSocket, WebRTC,
// WebTransport) are taken from safe-mode pages before their scripts run.
const char* const kSafeModeScript = R"JS(
(function () {
  function refuse(what) {
    return function () { throw new DOMException('Safe mode refused ' + what, 'SecurityError'); };
  }
  var names = ['WebSocket', 'RTCPeerConnection', 'webkitRTCPeerConnection', 'WebTransport'];
  for (var i = 0; i < names.length; ++i) {
    try {
      Object.defineProperty(window, names[i], {value: refuse(names[i]), writable: false, configurable: false});
    } catch (e) {}
  }
})();
)JS";

QWebEngineProfile* Profile() {
  static QPointer<QWebEngineProfile> profile;
  if (!profile) {
    // Off the record: nothing of a run is kept on disk.
    profile = new QWebEngineProfile(qApp);
    profile->installUrlSchemeHandler(kPackSchemeName.toLatin1(), new TPackageSchemeHandler(profile));
    profile->installUrlSchemeHandler("vellion", new TLinkSchemeHandler(profile));
    profile->installUrlSchemeHandler(kFlashScheme, new TFlashSchemeHandler(profile));
    InstallAutomation(profile);
    profile->setUrlRequestInterceptor(new TSafeModeInterceptor(profile));
    if (!TheMachine().Lets(MachineLeave::PaneNetwork)) {
      QWebEngineScript guard;
      guard.setName("safe-mode");
      guard.setInjectionPoint(QWebEngineScript::DocumentCreation);
      guard.setWorldId(QWebEngineScript::MainWorld);
      guard.setRunsOnSubFrames(true);
      guard.setSourceCode(QString::fromLatin1(kSafeModeScript));
      profile->scripts()->insert(guard);
    }
    profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    profile->settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  }
  return profile;
}

// Links whose address begins with the publication's title prefix: the
// engine would hand such unknown schemes to the desktop, so a click on one
// is turned into the player's own "vellion:" link.
QString TitleLinkScript(const QString& prefix) {
  return QStringLiteral(R"JS(
(function (prefix) {
  document.addEventListener('click', function (e) {
    var a = e.target && e.target.closest ? e.target.closest('a[href]') : null;
    if (!a) return;
    var h = a.getAttribute('href') || '';
    if (h.toUpperCase().indexOf(prefix) !== 0) return;
    e.preventDefault();
    e.stopPropagation();
    window.location.href = 'vellion:' + h.substring(prefix.length);
  }, true);
})()JS") + JsStringLiteral(prefix) + ");";
}

QUrl HtmlBase() { return QUrl(kPackSchemeName + ":/"); }

bool KnownScheme(const QString& scheme) {
  static const QStringList known = {"http", "https", "file", "about", "data", "blob", "vellion", kPackSchemeName,
                                    kFlashScheme};
  return known.contains(scheme, Qt::CaseInsensitive);
}

class TEnginePage : public QWebEnginePage {
 public:
  TEnginePage(QWebEngineProfile* profile, QObject* parent, TWebPaneEvents* events)
      : QWebEnginePage(profile, parent), events_(events) {}
  bool ours = false;
  // A top-level navigation was refused: no load follows.
  std::function<void()> refused;
  // The pane is gone; the page lives on until the event loop deletes it.
  void Detach() {
    events_ = nullptr;
    refused = nullptr;
  }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    if (!events_) return false;
    const bool wasOurs = ours && isMainFrame;
    if (wasOurs) ours = false;
    bool go = true;
    if (!TheMachine().Lets(MachineLeave::OtherAddresses) && !SafePaneUrl(url)) {
      // Safe mode: the object reports it (the interceptor would block the
      // load anyway).
      if (isMainFrame && events_->refusedBySafeMode) events_->refusedBySafeMode(url);
      go = false;
    } else if (!KnownScheme(url.scheme())) {
      // A scheme of the desktop's (mailto:, an application's own): a page
      // never starts another program.
      go = false;
    } else if (url.scheme() == QLatin1String("vellion")) {
      if (events_->beforeNavigate) events_->beforeNavigate(url, false);
      go = false;
    } else if (isMainFrame && events_->beforeNavigate) {
      go = events_->beforeNavigate(url, wasOurs || type == NavigationTypeBackForward || type == NavigationTypeReload);
    }
    if (!go && wasOurs && refused) refused();
    return go;
  }
  // A new window is the object's to give (a browser window of the player's
  // own, or none): a page never opens a window by itself.
  QWebEnginePage* createWindow(WebWindowType) override;

 private:
  TWebPaneEvents* events_;
};

class TEnginePane : public TWebPane {
 public:
  TEnginePane(QWidget* parent, const TWebPaneOptions& options, TWebPaneEvents events)
      : events_(std::move(events)), alive_(std::make_shared<bool>(true)) {
    view_ = new QWebEngineView(parent);
    page_ = new TEnginePage(Profile(), view_, &events_);
    view_->setPage(page_);
    view_->setContextMenuPolicy(options.allowContextMenu ? Qt::DefaultContextMenu : Qt::NoContextMenu);
    page_->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, !options.hideScrollBars);
    // Links of schemes the engine does not know reach the page's navigation
    // check (which refuses them), even when a script follows them.
    page_->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
    // A publication's sounds and movies start when it says, as in its own
    // player, not on a click first.
    page_->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    page_->refused = [this] {
      loading_ = false;
      hold_.reset();
      holdTimer_.Stop();
    };
    if (events_.automationAction)
      automation_ = std::make_unique<TPageAutomation>(page_, [this](const AnsiString& a) {
        if (events_.automationAction) events_.automationAction(a);
      });
    if (!options.titlePrefix.isEmpty()) {
      QWebEngineScript s;
      s.setName("title-links");
      s.setInjectionPoint(QWebEngineScript::DocumentCreation);
      s.setWorldId(QWebEngineScript::ApplicationWorld);
      s.setRunsOnSubFrames(true);
      s.setSourceCode(TitleLinkScript(options.titlePrefix));
      page_->scripts().insert(s);
    }
    QObject::connect(page_, &QWebEnginePage::loadStarted, view_, [this] {
      loading_ = true;
      HoldFor(kLoadHoldMs);
      if (events_.loadStarted) events_.loadStarted();
    });
    QObject::connect(page_, &QWebEnginePage::loadFinished, view_, [this](bool ok) {
      loading_ = false;
      // The first frame of the page is composed after the load: virtual time
      // waits for it, so a screenshot right after shows the page.
      HoldFor(kFirstFrameMs);
      HistoryMoved();
      if (events_.loadFinished) events_.loadFinished(ok);
    });
    QObject::connect(page_, &QWebEnginePage::loadProgress, view_, [this](int p) {
      if (events_.progress) events_.progress(p);
    });
    QObject::connect(page_, &QWebEnginePage::urlChanged, view_, [this](const QUrl& u) {
      // A page shown from a text has no address of its own: its names
      // resolve in the package, and it is "about:blank" to actions.
      HistoryMoved();
      if (events_.navigateComplete) events_.navigateComplete(u == HtmlBase() ? QUrl("about:blank") : u);
    });
    QObject::connect(page_, &QWebEnginePage::titleChanged, view_, [this](const QString& t) {
      if (events_.titleChanged) events_.titleChanged(t);
    });
    QObject::connect(page_, &QWebEnginePage::windowCloseRequested, view_, [this] {
      if (events_.closeRequested) events_.closeRequested();
    });
    QObject::connect(page_, &QWebEnginePage::linkHovered, view_, [this](const QString& t) {
      if (events_.statusText) events_.statusText(t);
    });
  }

  ~TEnginePane() override {
    *alive_ = false;
    automation_.reset();
    hold_.reset();
    holdTimer_.Stop();
    // Its callbacks may be on the stack: the view goes once the event loop
    // is back.
    page_->disconnect();
    page_->Detach();
    view_->hide();
    view_->deleteLater();
  }

  QWidget* Widget() override { return view_; }
  TEnginePage* Page() const { return page_; }

  // The load is under way from the request on: virtual time follows real
  // time before the engine even reports that it started.
  void Navigate(const QUrl& url) override {
    page_->ours = true;
    StartingLoad();
    page_->load(url);
  }
  void LoadHtml(const QString& html, const QUrl& base) override {
    page_->ours = true;
    StartingLoad();
    page_->setHtml(html, base.isEmpty() ? HtmlBase() : base);
  }
  void Back() override {
    if (page_->history()->canGoBack()) StartingLoad();
    page_->triggerAction(QWebEnginePage::Back);
  }
  void Forward() override {
    if (page_->history()->canGoForward()) StartingLoad();
    page_->triggerAction(QWebEnginePage::Forward);
  }
  void Stop() override { page_->triggerAction(QWebEnginePage::Stop); }
  void Reload() override {
    StartingLoad();
    page_->triggerAction(QWebEnginePage::Reload);
  }
  QUrl Location() const override { return page_->url(); }
  bool Loading() const override { return loading_; }

  bool WaitReady(int maxMs) override {
    if (!loading_) return true;
    RealTimeHold hold;
    auto alive = alive_;
    TheClock().RunUntil([&] { return !*alive || !loading_; }, TheClock().NowMs() + maxMs);
    return *alive && !loading_;
  }

  bool RunScript(const QString& script, bool isolated, QVariant& result, QString& error) override {
    // Exceptions are caught in the page and come back as a message.
    const QString wrapped =
        "(function(){try{return {ok:true,value:(0,eval)(" + JsStringLiteral(script) +
        ")};}catch(e){return {ok:false,error:String(e&&e.message!==undefined?e.message:e)};}})()";
    std::optional<QVariant> answer;
    if (!Await([&](std::function<void(const QVariant&)> done) {
          page_->runJavaScript(isolated ? "(" + script + ")" : wrapped,
                               isolated ? QWebEngineScript::ApplicationWorld : QWebEngineScript::MainWorld,
                               [done](const QVariant& v) { done(v); });
        }, answer)) {
      error = "The page did not answer.";
      return false;
    }
    if (isolated) {
      result = *answer;
      return true;
    }
    const QVariantMap m = answer->toMap();
    if (!m.value("ok").toBool()) {
      error = m.value("error").toString();
      if (error.isEmpty()) error = "The script failed.";
      return false;
    }
    result = m.value("value");
    return true;
  }

  bool Html(QString& out) override {
    std::optional<QVariant> answer;
    if (!Await([&](std::function<void(const QVariant&)> done) {
          page_->toHtml([done](const QString& html) { done(html); });
        }, answer))
      return false;
    out = answer->toString();
    return true;
  }

  bool Find(const QString& text) override {
    std::optional<QVariant> answer;
    if (!Await([&](std::function<void(const QVariant&)> done) {
          page_->findText(text, {}, [done](const QWebEngineFindTextResult& r) { done(r.numberOfMatches()); });
        }, answer))
      return false;
    return answer->toInt() > 0;
  }

  bool PrintToPdf(const QString& path, QString& error) override {
    std::optional<QVariant> answer;
    QMetaObject::Connection c;
    if (!Await([&](std::function<void(const QVariant&)> done) {
          c = QObject::connect(page_, &QWebEnginePage::pdfPrintingFinished,
                               [done](const QString&, bool ok) { done(ok); });
          page_->printToPdf(path);
        }, answer)) {
      QObject::disconnect(c);
      error = "The page did not answer.";
      return false;
    }
    QObject::disconnect(c);
    if (!answer->toBool()) error = "The page could not be written as PDF.";
    return answer->toBool();
  }

  bool PdfDocument(const QPageLayout& layout, QByteArray& out, QString& error) override {
    std::optional<QVariant> answer;
    if (!Await([&](std::function<void(const QVariant&)> done) {
          page_->printToPdf([done](const QByteArray& pdf) { done(pdf); }, layout);
        }, answer)) {
      error = "The page did not answer.";
      return false;
    }
    out = answer->toByteArray();
    // The engine answers an empty document when it could not lay the page out.
    if (out.isEmpty()) error = "The page could not be laid out for printing.";
    return !out.isEmpty();
  }

  bool PrintOn(QPrinter& printer, QString& error) override {
    std::optional<QVariant> answer;
    QMetaObject::Connection c;
    const bool answered = Await([&](std::function<void(const QVariant&)> done) {
      c = QObject::connect(view_, &QWebEngineView::printFinished, [done](bool ok) { done(ok); });
      view_->print(&printer);
    }, answer);
    QObject::disconnect(c);
    if (!answered) {
      error = "The page did not answer.";
      return false;
    }
    if (!answer->toBool()) error = "The page could not be printed.";
    return answer->toBool();
  }

  bool CanGoBack() const override { return page_->history()->canGoBack(); }
  bool CanGoForward() const override { return page_->history()->canGoForward(); }

 private:
  // The history may have moved: the object's buttons follow it.
  void HistoryMoved() {
    if (events_.historyChanged) events_.historyChanged(CanGoBack(), CanGoForward());
  }

  // Starts a request to the page and waits for its answer on the clock,
  // following real time meanwhile (the engine works in its own process);
  // false when it did not come in time or the pane went away.
  bool Await(const std::function<void(std::function<void(const QVariant&)>)>& start, std::optional<QVariant>& out) {
    auto box = std::make_shared<std::optional<QVariant>>();
    auto alive = alive_;
    RealTimeHold hold;
    start([box](const QVariant& v) { *box = v; });
    TheClock().RunUntil([&] { return !*alive || box->has_value(); }, TheClock().NowMs() + kLoadHoldMs);
    if (!*alive || !box->has_value()) return false;
    out = *box;
    return true;
  }

  void StartingLoad() {
    loading_ = true;
    HoldFor(kLoadHoldMs);
  }

  // Keeps virtual time to real time for `ms` (the page works meanwhile).
  void HoldFor(int64_t ms) {
    if (!hold_) hold_ = std::make_unique<RealTimeHold>();
    holdTimer_.SetOnTimer([this] {
      holdTimer_.Stop();
      hold_.reset();
    });
    holdTimer_.SetInterval(ms);
  }

  TWebPaneEvents events_;
  QWebEngineView* view_ = nullptr;
  TEnginePage* page_ = nullptr;
  bool loading_ = false;
  std::unique_ptr<RealTimeHold> hold_;
  TVelTimer holdTimer_;
  std::shared_ptr<bool> alive_;
  std::unique_ptr<TPageAutomation> automation_;
};

QWebEnginePage* TEnginePage::createWindow(WebWindowType) {
  if (!events_ || !events_->newWindow) return nullptr;
  auto* pane = static_cast<TEnginePane*>(events_->newWindow());
  if (!pane) return nullptr;
  // The engine loads the new window's address into it: its own request.
  pane->Page()->ours = true;
  return pane->Page();
}

struct TInstallMaker {
  TInstallMaker() {
    SetWebPaneMaker([](QWidget* parent, const TWebPaneOptions& options, TWebPaneEvents events) {
      return std::unique_ptr<TWebPane>(new TEnginePane(parent, options, std::move(events)));
    });
  }
};
const TInstallMaker kInstall;

}  // namespace

}  // namespace vl
