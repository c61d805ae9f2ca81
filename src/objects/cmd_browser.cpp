// The web-browser commands. Without an engine the object has no pane: the
// commands then do nothing, and those that report, report message 348.
// BrowserPrint is the printing's (services/cmd_browserprint.cpp).
#include "actions/CommandApi.h"
#include "actions/DateTime.h"
#include "actions/Vars.h"
#include "objects/ObjCommands.h"
#include "objects/ObjWebBrowser.h"
#include "runtime/Global.h"
#include "runtime/Host.h"
#include "runtime/Lifecycle.h"
#include "runtime/Messages.h"
#include "runtime/Publication.h"

namespace vl {

namespace {

struct TFindTexts {
  AnsiString title, prompt, ok, cancel;
};

// A function-local static, so the texts exist whenever they are first touched, whether that is the
// load hook below or a find command.
TFindTexts& FindTexts() {
  static TFindTexts texts;
  return texts;
}

// On each load that has a publication, copies the find title, prompt and the OK and Cancel texts
// from its language table. A load without a publication leaves the previous texts in place.
const LifecycleRegistrar kLife("web-find", [](LifecycleParticipant& p) {
  p.load = [](LifecycleContext& ctx) {
    if (!ctx.publication) return;
    const TPublication& pub = *ctx.publication;
    FindTexts() = {pub.lang[TLangId::FindTitle], pub.lang[TLangId::FindPrompt], pub.lang[TLangId::Ok],
                   pub.lang[TLangId::Cancel]};
  };
});

// Null when the command names no object, or when the object found has no browser part.
TVellionWebBrowser* Browser(CommandContext& c) {
  TFoundObject f = CommandObject(c);
  return f ? f.object->Browser() : nullptr;
}

// The browser with a pane; otherwise message 348 (a browser object without
// one) and null.
TWebPane* PaneOrReport(TVellionWebBrowser* b) {
  if (!b) return nullptr;
  // Reports only for a browser without a pane; a null browser returns null silently.
  if (!b->Pane()) SetLastError(Msg(348));
  return b->Pane();
}

// "\|" is a line break in the texts these commands take.
AnsiString BarBreaks(std::string_view text) { return ReplaceAll(AnsiString(text), "\\|", "\r\n"); }

// The address goes to the object even when it has no pane.
void DoBrowserGoTo(CommandContext& c) {
  if (auto* b = Browser(c)) b->SetURL(c.Arg(2));
}

void DoBrowserBack(CommandContext& c) {
  if (auto* b = Browser(c); b && b->Pane()) b->Pane()->Back();
}

void DoBrowserForward(CommandContext& c) {
  if (auto* b = Browser(c); b && b->Pane()) b->Pane()->Forward();
}

void DoBrowserHome(CommandContext& c) {
  if (auto* b = Browser(c); b && b->Pane()) b->GoHome();
}

void DoBrowserStop(CommandContext& c) {
  if (auto* b = Browser(c); b && b->Pane()) b->Pane()->Stop();
}

void DoBrowserFind(CommandContext& c) {
  auto* b = Browser(c);
  if (!b || !b->Pane()) return;
  const TFindTexts& t = FindTexts();
  InputRequest rq;
  rq.kind = "input";
  rq.title = t.title;
  rq.prompt = t.prompt;
  // Empty button texts from the language table fall back to "OK" and "Cancel".
  rq.buttons = {t.ok.empty() ? AnsiString("OK") : t.ok, t.cancel.empty() ? AnsiString("Cancel") : t.cancel};
  AnsiString text;
  // Cancel or an empty entry searches nothing. Pane() is asked again after the dialog rather than
  // kept from before it.
  if (!Dialogs().Input(rq, text) || text.empty() || !b->Pane()) return;
  b->Pane()->Find(AnsiToQString(text));
}

void DoBrowserExport(CommandContext& c) {
  TWebPane* pane = PaneOrReport(Browser(c));
  if (!pane) return;
  QString html;
  // A page that does not answer in time also reports 348, and the variable keeps its old value.
  if (!pane->Html(html)) {
    SetLastError(Msg(348));
    return;
  }
  SetVariable(c.Arg(2), QStringToAnsi(html));
}

void DoBrowserLoadFromStr(CommandContext& c) {
  if (auto* b = Browser(c)) b->LoadFromString(BarBreaks(c.Arg(2)));
}

void DoBrowserExecScript(CommandContext& c) {
  auto* b = Browser(c);
  TWebPane* pane = PaneOrReport(b);
  if (!pane) return;
  const AnsiString language = AnsiString(TrimView(c.Arg(3)));
  // An empty language counts as JavaScript, and the names compare without regard to case:
  // "jscript" runs, while "VBScript" sets the error and returns.
  if (!language.empty() && !SameTextInvariant(language, "JavaScript") && !SameTextInvariant(language, "JScript") &&
      !SameTextInvariant(language, "ECMAScript")) {
    SetLastError("\"" + language + "\": only JavaScript runs in this player's web pages.");
    return;
  }
  // Cleared first so that a successful run leaves the last error empty.
  SetLastError("");
  // Waits up to 15 seconds, but the script runs whether or not the document became ready. The pane
  // is fetched again after the wait, and the script runs in the page's own world with its value
  // discarded.
  pane->WaitReady(15000);
  if (!b->Pane()) return;
  QVariant result;
  QString error;
  if (!b->Pane()->RunScript(AnsiToQString(BarBreaks(c.Arg(2))), false, result, error))
    SetLastError(QStringToAnsi(error));
}

void DoBrowserGetElement(CommandContext& c) {
  auto* b = Browser(c);
  if (!b) return;
  AnsiString value;
  // Reads the element; the last error is cleared and the variable set only when the read succeeds.
  if (b->ElementValue(c.Arg(2), false, {}, value)) {
    SetLastError("");
    SetVariable(c.Arg(3), value);
  }
}

void DoBrowserSetElement(CommandContext& c) {
  auto* b = Browser(c);
  if (!b) return;
  AnsiString unused;
  // Writes the third argument into the element, clearing the last error only on success.
  if (b->ElementValue(c.Arg(2), true, c.Arg(3), unused)) SetLastError("");
}

// BrowserSearch: this host has no search page of the user's to go to; the
// publication names one in [BrowserSearchURL], which opens as BrowserGoTo
// would open it.
void DoBrowserSearch(CommandContext& c) {
  auto* b = Browser(c);
  if (!b || !b->Pane()) return;
  // The page name is trimmed. A blank one both sets the last error and shows it.
  const AnsiString page = AnsiString(TrimView(GetVariableValue("BrowserSearchURL", NowDateTime())));
  if (page.empty()) {
    const AnsiString why = "BrowserSearch: no search page is set ([BrowserSearchURL] is empty).";
    SetLastError(why);
    Errors().ShowError(why);
    return;
  }
  b->SetURL(page);
}

// Ties each browser command to its handler above.
const CommandBinder kBind{
    {cmd::BrowserGoTo, DoBrowserGoTo},
    {cmd::BrowserBack, DoBrowserBack},
    {cmd::BrowserForward, DoBrowserForward},
    {cmd::BrowserHome, DoBrowserHome},
    {cmd::BrowserSearch, DoBrowserSearch},
    {cmd::BrowserStop, DoBrowserStop},
    {cmd::BrowserFind, DoBrowserFind},
    {cmd::BrowserExport, DoBrowserExport},
    {cmd::BrowserLoadFromStr, DoBrowserLoadFromStr},
    {cmd::BrowserExecScript, DoBrowserExecScript},
    {cmd::BrowserGetElement, DoBrowserGetElement},
    {cmd::BrowserSetElement, DoBrowserSetElement},
};

}  // namespace

}  // namespace vl
