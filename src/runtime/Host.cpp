/*
 * Provides the machine's accessors for dialogs, errors, fonts, plug-ins, cursors and package
 * opening. Each accessor passes the part that Find returns to NullPartOr, with a headless class as
 * its second type. The headless dialog service answers every dialog without a window and writes it
 * to the trace, joining the button captions with "|". The other headless classes do nothing, and
 * answer false wherever a bool is asked.
 */
#include "runtime/Host.h"

#include "runtime/Trace.h"

namespace vl {
namespace {

// Puts "|" only between captions, so {"OK","Cancel"} gives "OK|Cancel" and an empty list gives
// empty text.
AnsiString Join(const std::vector<AnsiString>& v) {
  AnsiString r;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) r.push_back('|');
    r += v[i];
  }
  return r;
}
}  // namespace

DialogService& Machine::Dialogs() {
  return NullPartOr<DialogService, AutoAnswerDialogs>(Find(&MachineParts::dialogs));
}

// The first button is recorded as the answer and index 0 returned; with no buttons the answer is
// empty and -1 comes back, as for a dialog closed otherwise.
int AutoAnswerDialogs::Query(const QueryRequest& req) {
  AnsiString answer = req.buttons.empty() ? AnsiString() : req.buttons.front();
  trace::Record({"dialog", req.kind, req.title, req.text, Join(req.buttons), answer});
  return req.buttons.empty() ? -1 : 0;
}

// The value stays the initial text and the answer is OK; the trace takes the prompt when there is
// no message.
bool AutoAnswerDialogs::Input(const InputRequest& req, AnsiString& value) {
  value = req.initial;
  AnsiString answer = req.buttons.empty() ? AnsiString() : req.buttons.front();
  trace::Record({"dialog", req.kind, req.title, req.message.empty() ? req.prompt : req.message, Join(req.buttons), answer});
  return true;
}

// No path is ever chosen; the trace keeps the filter where a query keeps its text.
bool AutoAnswerDialogs::ChooseFile(const FileRequest& req, AnsiString& path) {
  path.clear();
  trace::Record({"dialog", req.kind, req.title, req.filter, "", ""});
  return false;
}

// ---------------------------------------------------------------------------
// The other host interfaces: the installed one, else the headless default.

namespace {

class HeadlessErrors : public ErrorDisplay {
 public:
  void ShowError(const AnsiString&) override {}
};
class HeadlessFonts : public FontRegistry {
 public:
  bool RegisterFont(const AnsiString&) override { return false; }
  void UnregisterFont(const AnsiString&) override {}
};
class HeadlessPlugIns : public PlugInLoader {
 public:
  void LoadPlugIn(const AnsiString&) override {}
};
class HeadlessCursors : public CursorIconLoader {
 public:
  bool LoadCursor(const AnsiString&, int) override { return false; }
  bool LoadIcon(const AnsiString&) override { return false; }
};

}  // namespace

ErrorDisplay& Machine::Errors() { return NullPartOr<ErrorDisplay, HeadlessErrors>(Find(&MachineParts::errors)); }
FontRegistry& Machine::Fonts() { return NullPartOr<FontRegistry, HeadlessFonts>(Find(&MachineParts::fonts)); }
PlugInLoader& Machine::PlugIns() { return NullPartOr<PlugInLoader, HeadlessPlugIns>(Find(&MachineParts::plugIns)); }
CursorIconLoader& Machine::CursorsAndIcons() {
  return NullPartOr<CursorIconLoader, HeadlessCursors>(Find(&MachineParts::cursors));
}
PackageOpenHost& Machine::PackageOpening() {
  // PackageOpenHost's own virtual defaults serve as the headless part: no single-instance
  // hand-off, and the display never changes.
  return NullPartOr<PackageOpenHost, PackageOpenHost>(Find(&MachineParts::packageOpening));
}

}  // namespace vl
