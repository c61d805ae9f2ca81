// What the web engine needs before the application exists: its URL schemes
// (the package's, and the player links'), shared OpenGL contexts, and on
// hosts without a display or as root the settings its helper process needs.
// The program runs these steps when it loads this module (app/ProgramModules.h),
// before its application when the publication has web objects, else before
// the engine's first class is made.
#include <QCoreApplication>
#include <QWebEngineUrlScheme>
#include <unistd.h>

#include "objects/BrowserLinks.h"
#include "objects/WebPane.h"
#include "platform/EarlyStart.h"

namespace vl {

namespace {

void RegisterSchemes(const TEarlyStart& how) {
  // Pages inside the package resolve their relative names inside it, so the
  // scheme has a path; it is never marked local or secure, so a packaged
  // page reaches neither files on disk nor more than an internet page does.
  QWebEngineUrlScheme pack(QByteArray(kPackScheme.data(), static_cast<int>(kPackScheme.size())));
  pack.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  pack.setFlags(QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(pack);
  // Player links: known to the engine so that following one reaches the
  // object (which runs its action) instead of the desktop's URL handlers.
  QWebEngineUrlScheme links("vellion");
  links.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  QWebEngineUrlScheme::registerScheme(links);

  // The movie player's files and the movies it plays (objects/WebPane.h).
  QWebEngineUrlScheme flash(kFlashScheme);
  flash.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  flash.setFlags(QWebEngineUrlScheme::CorsEnabled | QWebEngineUrlScheme::SecureScheme);
  QWebEngineUrlScheme::registerScheme(flash);

  // The engine shares its OpenGL contexts with the application's, which
  // only an application made after this can give it. Loaded once the
  // application exists (a publication that needs the engine only after the
  // start), the pane composes in software instead, as it does offscreen.
  if (!how.late) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // The engine's sandbox cannot run as root; it is switched off there (and
  // only there) unless the user decided otherwise.
  if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  // Safe mode: the engine's network stack connects only through a proxy
  // that is not there (a closed port of this host, loopback included), so
  // that even a connection no request interceptor sees (a WebSocket in a
  // worker) goes nowhere. The pane's own checks refuse such requests first.
  if (how.safe) {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    flags += " --proxy-server=socks5://127.0.0.1:1 --proxy-bypass-list=<-loopback>";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
  }
  // Offscreen there is no GPU: the pane composes in software.
  if ((how.headless || how.late) && qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
    qputenv("QT_QUICK_BACKEND", "software");
}

const EarlyStartRegistrar kEarly(RegisterSchemes);

}  // namespace

}  // namespace vl
