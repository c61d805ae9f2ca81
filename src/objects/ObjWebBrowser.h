#pragma once
// The web-browser object (ObjectType 14): a web engine pane (objects/WebPane.h)
// in the object's rectangle, created when its page shows and destroyed when
// the page is left, with the player's links, its URL variables and actions.
// Without an engine in the build it draws a notice and its commands do
// nothing (those that report, report message 348).
#include <QPointer>
#include <QUrl>
#include <memory>

#include "objects/ObjectParts.h"

namespace vl {

class TBrowserToolBar;

class TVellionWebBrowser : public TWebPaneObj {
 public:
  TVellionWebBrowser(QWidget* owner, int objType);
  VL_OBJECT_HAS_PART(TVellionWebBrowser, Browser)
  ~TVellionWebBrowser() override;

  // --- published properties
  bool AllowContextMenu = true;
  bool HideScrollBars = false;
  bool SilentMode = false;
  bool TrapPopupWindows = false;
  bool ShowToolBar = false;
  bool ShowStatusBar = false;
  bool EnhancedSecurity = true;
  AnsiString DefaultURL;
  AnsiString StatusVarName, TitleVarName, URLVarName;
  AnsiString BeforeAction, AfterAction, DownloadBeginAction, DownloadCompleteAction;

  // The URL as last set (SetObjectFileName, BrowserGoTo, DefaultURL).
  const AnsiString& URL() const { return url_; }
  // Sets the URL: a packed file of the publication is read through the
  // package's scheme; an unchanged URL does nothing.
  void SetURL(const AnsiString& url);
  void SetDefaultURL(const AnsiString& url);
  // Shows `html` as the page (BrowserLoadFromStr); the URL is forgotten.
  void LoadFromString(const AnsiString& html);

  // The shown page's title (empty before one is known).
  const AnsiString& PageTitle() const { return title_; }
  // The tool bar (ShowToolBar, while the pane exists), or null.
  TBrowserToolBar* ToolBar() const;
  // Creates the pane now (a browser window's own browser).
  void CreatePane();

  // --- the browser window (a page's new window when TrapPopupWindows is
  // set): the object filling it is marked floating and takes over the
  // actions and settings of the browser that opened it.
  bool Floating = false;
  void TakeOverFrom(const TVellionWebBrowser& opener);
  std::function<void()> onCloseRequested;
  std::function<void(const AnsiString& title)> onTitle;
  // Opens a browser window for a page of `opener` (installed by the
  // floating windows); null when none could open.
  using WindowOpener = std::function<TVellionWebBrowser*(TVellionWebBrowser& opener)>;
  static void SetWindowOpener(WindowOpener opener);
  void GoHome();

  // Reads or writes a form element of the shown document (frame "." name);
  // false with [LastError] set as the commands report it.
  bool ElementValue(const AnsiString& element, bool write, const AnsiString& value, AnsiString& out);

  // The link prefix of the running publication's title (upper case, ":").
  static void SetTitleLinkPrefix(const AnsiString& prefix);
  static const AnsiString& TitleLinkPrefixNow();

  bool ApplyKey(const TObjectKey& key, const TObjectReadContext& ctx) override;
  void Loaded() override;
  void DrawShape(QPainter& p) override;
  void OnStart(const TObjectStart& how) override;
  void OnPageShown() override;
  void OnPageLeave() override;
  void OnVarChanged(const AnsiString& bracketName, const AnsiString& value) override;
  // The tool bar shows and hides with the pane.
  void SetVisibleState(bool on) override;

  bool CommandSetFileName(const AnsiString& file) override;
  bool CommandInfo(int word, AnsiString& out) const override;
  bool CommandRefresh() override;

 protected:
  // The pane goes, and its tool bar with it.
  void DestroyPane() override;
  // The pane lies inside the outline, below the tool bar and above the
  // status bar.
  void LayoutPane() override;

 private:
  TWebPane* NewWindow();
  void Navigate();
  // The engine address of a URL as the object holds it.
  QUrl EngineUrl(const AnsiString& url) const;
  bool BeforeNavigate(const QUrl& url, bool ours);
  // Runs the before action for `shown` (the URL as actions see it) and
  // gives what it left in URLVarName; false when it cancelled.
  bool RunBeforeAction(const AnsiString& shown, AnsiString& handBack);
  // Safe mode: true (and [LastError] says so) when `url` is not the
  // package's own.
  bool RefusedInSafeMode(const QUrl& url);
  void NavigateComplete(const QUrl& url);
  void StatusText(const QString& text);
  void SetVar(const AnsiString& name, const AnsiString& value);

  // The status bar: 23 pixels at the bottom with the status text and, while
  // a page loads, its progress.
  QRect StatusBarRect() const;
  void DrawStatusBar(QPainter& p);

  // The tool bar's part: made with the pane, its buttons following the
  // engine's history and loading.
  void CreateToolBar();
  void ToolBarPressed(int number);

  QPointer<TBrowserToolBar> toolBar_;
  int progress_ = 100;
  AnsiString url_;
  AnsiString html_;
  bool htmlPending_ = false;
  AnsiString status_;
  AnsiString title_;
  bool runBeforeAction_ = true;
  bool defaultUsesVariables_ = false;
  bool shown_ = false;
  // A navigation the object approved itself (its before action already ran).
  QUrl approved_;
};

}  // namespace vl
