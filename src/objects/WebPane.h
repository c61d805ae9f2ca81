#pragma once
// The web engine behind a web-browser object: a pane the object hosts in
// its rectangle. The engine is an optional part of the build (src/web, the
// program's module vellion-web.so, loaded only for publications that need
// it: app/ProgramModules.h); it installs its maker when it is loaded, and without
// it WebPaneAvailable() is false and the object shows a notice instead.
//
// Everything here runs on the user-interface thread. Calls that need an
// answer from the page wait for it on the one clock (runtime/Clock.h), bounded
// in time, so an action reads the value on its next line and a page that
// never answers cannot hang the player.
#include <QImage>
#include <QPageLayout>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>

#include "runtime/Ansi.h"

class QWidget;
class QPrinter;

namespace vl {

// What the pane tells its object.
class TWebPane;

struct TWebPaneEvents {
  // A navigation of the top-level document is about to start: true lets it
  // go. `ours` is set for navigations the object started itself.
  std::function<bool(const QUrl& url, bool ours)> beforeNavigate;
  // The top-level document committed to `url`.
  std::function<void(const QUrl& url)> navigateComplete;
  std::function<void(const QString& title)> titleChanged;
  // The text of the link under the mouse (empty when it leaves).
  std::function<void(const QString& text)> statusText;
  std::function<void()> loadStarted;
  std::function<void(bool ok)> loadFinished;
  std::function<void(int percent)> progress;
  std::function<void(bool canBack, bool canForward)> historyChanged;
  // The page asks for a new window: the pane that takes it, or null to
  // refuse it.
  std::function<TWebPane*()> newWindow;
  // The page asks to close its window (window.close()).
  std::function<void()> closeRequested;
  // Set: the pages get the player's automation object (`window.external`),
  // and its `vlExecAction` texts come here.
  std::function<void(const AnsiString& action)> automationAction;
  // Safe mode refused a navigation of the top-level document to `url`
  // (told from inside the engine: report it later, not from here).
  std::function<void(const QUrl& url)> refusedBySafeMode;
};

struct TWebPaneOptions {
  bool allowContextMenu = true;
  bool hideScrollBars = false;
  // The link prefixes that run actions ("VELLION:" and the publication's
  // title prefix), upper case; links with them are handed to the object as
  // "vellion:" navigations.
  QString titlePrefix;
};

class TWebPane {
 public:
  virtual ~TWebPane() = default;
  virtual QWidget* Widget() = 0;

  // Starts loading `url` (the object has approved it).
  virtual void Navigate(const QUrl& url) = 0;
  // Shows `html` as the page; its relative names resolve against `base`
  // (empty: in the package).
  virtual void LoadHtml(const QString& html, const QUrl& base = {}) = 0;
  virtual void Back() = 0;
  virtual void Forward() = 0;
  virtual void Stop() = 0;
  virtual void Reload() = 0;
  virtual QUrl Location() const = 0;
  virtual bool Loading() const = 0;

  // Waits until the document is interactive or complete; false after
  // `maxMs` real milliseconds.
  virtual bool WaitReady(int maxMs) = 0;
  // Runs `script` in the page (its own world when `isolated`, where the
  // page's scripts cannot see or change it) and waits for its value. False
  // with `error` set when it threw or did not answer in time.
  virtual bool RunScript(const QString& script, bool isolated, QVariant& result, QString& error) = 0;
  // The document's HTML; false when the page did not answer in time.
  virtual bool Html(QString& out) = 0;
  // Finds `text` in the page and selects it; false when it is not there.
  virtual bool Find(const QString& text) = 0;
  // Writes the page as a PDF file; false with `error` set on failure.
  virtual bool PrintToPdf(const QString& path, QString& error) = 0;
  // The page laid out for printing on `layout`, as a PDF document; false
  // with `error` set on failure.
  virtual bool PdfDocument(const QPageLayout& layout, QByteArray& out, QString& error) = 0;
  // Prints the page on `printer` (a printer of the system's) and waits
  // until it is done; false with `error` set on failure.
  virtual bool PrintOn(QPrinter& printer, QString& error) = 0;
  // Whether the history has a page before and after this one.
  virtual bool CanGoBack() const = 0;
  virtual bool CanGoForward() const = 0;
};

// Files a pane may read besides the package's, through the scheme
// "vellion-flash:": "/ruffle/NAME" from the movie player's folder, and
// "/movie/TOKEN/NAME" from what an object registered under TOKEN (the movie
// it plays). Nothing else of the disk is reachable.
inline constexpr const char* kFlashScheme = "vellion-flash";
using PaneFileReader = std::function<bool(QByteArray& data)>;
void RegisterPaneFile(const QString& token, PaneFileReader reader);
void UnregisterPaneFile(const QString& token);
bool ReadPaneFile(const QString& token, QByteArray& data);
// The folder of the movie player (Ruffle's self-hosted build: ruffle.js and
// its WebAssembly), or empty when none is installed. Looked for in
// $VL_RUFFLE_DIR, beside the program (../share/vellion/ruffle, and
// ../ruffle in a build tree, where scripts/dev puts it), then
// /usr/local/share/vellion/ruffle and /usr/share/vellion/ruffle.
QString RuffleFolder();

// Whether a pane may load `url` in safe mode: the package's own pages and
// what they name inside it ("vellion-ie:"), the movie player's files and
// movies, the player's links and automation calls, and what needs no
// reading at all (about:, data:, blob:). Never the internet, never a file.
bool SafePaneUrl(const QUrl& url);

// `text` as a JavaScript string literal (single quotes, escaped).
QString JsStringLiteral(const QString& text);

using WebPaneMaker = std::function<std::unique_ptr<TWebPane>(QWidget* parent, const TWebPaneOptions& options,
                                                             TWebPaneEvents events)>;

// Installed by the engine's library when it is loaded.
void SetWebPaneMaker(WebPaneMaker maker);
// The program's way to load the engine when a pane is first asked for and
// no maker is installed yet (a publication that needs the engine only after
// the start); it runs once at most.
void SetWebEngineLoader(std::function<void()> loader);
// Whether panes can be made (after loading the engine when it is due).
bool WebPaneAvailable();
// A new pane as a child of `parent`, or null without an engine.
std::unique_ptr<TWebPane> MakeWebPane(QWidget* parent, const TWebPaneOptions& options, TWebPaneEvents events);

}  // namespace vl
