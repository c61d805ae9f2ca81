// The automation object of web-browser panes: the page's side (a script in
// the page's own world defining `window.external`) and the player's side
// (the scheme handler answering its calls on the interface thread).
#include "web/Automation.h"

#include <QBuffer>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <map>

#include "actions/AutomationCalls.h"
#include "objects/BrowserLinks.h"
#include "objects/WebPane.h"
#include "platform/EarlyStart.h"
#include "runtime/Machine.h"

namespace vl {

namespace {

// The objects of the panes alive now, by token. Touched on the interface
// thread only (the engine calls the handler there).
struct TAutomated {
  TPageAutomation::ExecAction exec;
  QPointer<QWebEnginePage> page;
};
std::map<QString, TAutomated>& Objects() {
  static std::map<QString, TAutomated> objects;
  return objects;
}

// In safe mode only the package's own pages speak to the player (a page
// safe mode let load from elsewhere, were there one, would not).
bool PageMaySpeak(const TAutomated& a) {
  if (TheMachine().Lets(MachineLeave::PaneNetwork)) return true;
  return a.page && a.page->url().scheme() == QLatin1String(kPackScheme.data(), static_cast<qsizetype>(kPackScheme.size()));
}

// Every answer starts with "+" (the value follows) or "!" (the error text
// follows); texts cross as UTF-8 and become the player's 8-bit texts here.
class TAutomationSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    const QUrl url = job->requestUrl();
    const QUrlQuery query(url);
    const auto found = Objects().find(query.queryItemValue("t"));
    if (job->requestMethod() != "GET" || found == Objects().end() || !PageMaySpeak(found->second)) {
      job->fail(QWebEngineUrlRequestJob::RequestDenied);
      return;
    }
    auto arg = [&query](const char* key) {
      return QStringToAnsi(query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded));
    };
    const QPointer<QWebEngineUrlRequestJob> alive(job);
    const QString op = url.path();
    AnsiString value, error;
    bool ok = false;
    if (op == QLatin1String("get")) {
      ok = AutomationGetVar(arg("n"), value, error);
    } else if (op == QLatin1String("set")) {
      ok = AutomationSetVar(arg("n"), arg("v"), error);
    } else if (op == QLatin1String("exec")) {
      // Queued, as the page's links are: the page's script goes on at once.
      const AnsiString action = arg("a");
      if (!action.empty() && found->second.exec) found->second.exec(action);
      ok = true;
    } else {
      error = "Unknown call.";
    }
    // A variable change may have started a navigation that cancelled this
    // request meanwhile: then nobody waits for the answer.
    if (!alive) return;
    auto* buffer = new QBuffer(job);
    buffer->setData((ok ? "+" : "!") + AnsiToQString(ok ? value : error).toUtf8());
    buffer->open(QIODevice::ReadOnly);
    job->reply("text/plain;charset=utf-8", buffer);
  }
};

void RegisterScheme(const TEarlyStart&) {
  // Secure, so pages from https: reach it too; CORS, so pages of any origin
  // get its answers.
  QWebEngineUrlScheme scheme(kAutomationScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

const EarlyStartRegistrar kEarly(RegisterScheme);

QString NewToken() {
  QString token;
  for (int i = 0; i < 4; ++i) token += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, '0');
  return token;
}

// The script that defines `window.external` for the token.
QString AutomationScript(const QString& token) {
  // Arguments are read as texts (String()); a missing one, or a call the
  // player refuses, throws an Error the page's script can catch.
  return QStringLiteral(R"JS(
(function (base, token) {
  function call(name, op, args) {
    var q = '?t=' + token;
    for (var k in args) q += '&' + k + '=' + encodeURIComponent(args[k]);
    var x = new XMLHttpRequest(), t;
    try {
      x.open('GET', base + op + q, false);
      x.send();
      t = x.responseText;
    } catch (e) {
      throw new Error(name + ': the call did not reach the player.');
    }
    if (typeof t !== 'string' || t.charAt(0) !== '+')
      throw new Error(name + ': ' + (t && t.charAt(0) === '!' ? t.substring(1) : 'the player refused the call.'));
    return t.substring(1);
  }
  function text(name, what, v) {
    if (v === undefined || v === null) throw new TypeError(name + ': ' + what + ' is missing.');
    return String(v);
  }
  var external = Object.freeze({
    vlExecAction: function (action) {
      call('vlExecAction', 'exec', {a: text('vlExecAction', 'the action', action)});
    },
    vlGetVar: function (name) {
      return call('vlGetVar', 'get', {n: text('vlGetVar', 'the variable name', name)});
    },
    vlSetVar: function (name, value) {
      call('vlSetVar', 'set', {n: text('vlSetVar', 'the variable name', name),
                               v: text('vlSetVar', 'the value', value)});
    }
  });
  try {
    Object.defineProperty(window, 'external', {value: external, configurable: true, writable: true});
  } catch (e) {}
})()JS") + JsStringLiteral(QString::fromLatin1(kAutomationScheme) + ":") + ",'" + token + "');";
}

}  // namespace

void InstallAutomation(QWebEngineProfile* profile) {
  if (profile->urlSchemeHandler(kAutomationScheme)) return;
  profile->installUrlSchemeHandler(kAutomationScheme, new TAutomationSchemeHandler(profile));
}

TPageAutomation::TPageAutomation(QWebEnginePage* page, ExecAction exec) : token_(NewToken()) {
  Objects()[token_] = {std::move(exec), page};
  InstallAutomation(page->profile());
  QWebEngineScript s;
  s.setName("automation");
  s.setInjectionPoint(QWebEngineScript::DocumentCreation);
  s.setWorldId(QWebEngineScript::MainWorld);
  s.setRunsOnSubFrames(true);
  s.setSourceCode(AutomationScript(token_));
  page->scripts().insert(s);
}

TPageAutomation::~TPageAutomation() { Objects().erase(token_); }

}  // namespace vl
