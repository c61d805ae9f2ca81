// The browser window: a page's new window, opened by a web-browser object
// that traps them. A web-browser object fills it (with its tool bar and
// status bar), takes over the opener's actions and settings, and gives its
// pane to the engine for the new page; the page's title is the window's
// caption and the page may close it.
#include <QPointer>

#include "objects/ObjWebBrowser.h"
#include "windows/FloatWindows.h"

namespace vl {

namespace {

TVellionWebBrowser* gOpener = nullptr;
TVellionWebBrowser* gMade = nullptr;

struct TInstallOpener {
  TInstallOpener() {
    TVellionWebBrowser::SetWindowOpener([](TVellionWebBrowser& opener) -> TVellionWebBrowser* {
      static int count = 0;
      TFloatRequest rq;
      rq.kind = fkBrowser;
      // Every new window is a window of its own.
      rq.name = "Browser" + std::to_string(++count);
      rq.width = opener.width();
      rq.height = opener.height();
      gOpener = &opener;
      gMade = nullptr;
      OpenFloatingWindow(rq);
      gOpener = nullptr;
      TVellionWebBrowser* made = gMade;
      gMade = nullptr;
      return made;
    });
  }
};
const TInstallOpener kInstall;

}  // namespace

bool BuildBrowserWindow(TFloatingWindowForm& form, const TFloatRequest& req) {
  if (!gOpener || !WebPaneAvailable()) return false;
  auto* b = new TVellionWebBrowser(&form, gOpener->ObjType());
  b->TakeOverFrom(*gOpener);
  b->SetLineWidth(0);
  QPointer<TFloatingWindowForm> window(&form);
  b->onCloseRequested = [window] {
    if (window) window->CloseNow();
  };
  b->onTitle = [window](const AnsiString& title) {
    if (!window) return;
    window->title = title;
    window->setWindowTitle(AnsiToQString(title));
  };
  form.content = b;
  form.resize(req.width > 0 ? req.width : 400, req.height > 0 ? req.height : 300);
  b->setGeometry(form.rect());
  b->CreatePane();
  if (!b->Pane()) return false;
  gMade = b;
  return true;
}

}  // namespace vl
