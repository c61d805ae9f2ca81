#pragma once
// The player's automation object in web-browser panes: `window.external`
// of every page a browser object shows, with `vlExecAction`, `vlGetVar` and
// `vlSetVar`, answered synchronously for the page's script.
//
// The page's calls reach the player as synchronous requests to a scheme of
// its own ("vellion-automation:"), served on the interface thread by the
// profile's handler: the page's script waits for the answer as it would for
// any method call, and every read is taken from the variables as they are
// at that moment. Each pane's object carries a token of its own, so a call
// acts for the pane its page is in, and the scheme answers nothing else.
#include <QString>
#include <functional>

#include "runtime/Ansi.h"

class QWebEnginePage;
class QWebEngineProfile;

namespace vl {

inline constexpr const char* kAutomationScheme = "vellion-automation";

// Serves the automation scheme in `profile` (once per profile).
void InstallAutomation(QWebEngineProfile* profile);

// The automation object of one page: `window.external` in the pages it
// shows (and their frames) from now on; `exec` receives the action texts of
// `vlExecAction`. Gone with this object: the page's later calls fail.
class TPageAutomation {
 public:
  using ExecAction = std::function<void(const AnsiString& action)>;
  TPageAutomation(QWebEnginePage* page, ExecAction exec);
  ~TPageAutomation();
  TPageAutomation(const TPageAutomation&) = delete;
  TPageAutomation& operator=(const TPageAutomation&) = delete;

 private:
  QString token_;
};

}  // namespace vl
