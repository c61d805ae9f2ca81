// The find window's search: the state that outlives single searches, the
// walk through the scope's pages, their objects and text files, and the
// selection of a match (the form is Find.cpp's).
#include "windows/FindSearch.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <memory>
#include <vector>

#include "actions/ActionText.h"
#include "actions/Interpreter.h"
#include "actions/Vars.h"
#include "objects/ObjArticle.h"
#include "objects/ObjButtons.h"
#include "objects/ObjEdit.h"
#include "objects/ObjLists.h"
#include "objects/ObjText.h"
#include "objects/PageObjects.h"
#include "platform/FloatHost.h"
#include "richtext/RichText.h"
#include "runtime/Global.h"
#include "runtime/Host.h"
#include "runtime/Messages.h"
#include "runtime/Publication.h"
#include "windows/DialogDriver.h"
#include "windows/DialogSettings.h"
#include "windows/FloatWindows.h"
#include "windows/UserDialog.h"

namespace vl {
namespace {

// Where a match lies: an item (of a list or combo box; 0 elsewhere) and a
// range of its text.
struct TFindPlace {
  int item = 0;
  int start = 0;
  int length = 0;
};

// A text file a TextWindow line of the page would open.
struct TFindFile {
  AnsiString upperName;
  AnsiString name;  // as the line names it, variables expanded
  AnsiString line;  // the line itself, run to open the window
  bool wordWrap = false;
};

// The search state; it outlives single searches so that the next one goes
// on, and is reset by a new search from the start, a search that found
// nothing, and the form's close.
struct TFindState {
  AnsiString scope;
  QString pattern;
  std::vector<AnsiString> pages;  // the scope's page names, in visiting order
  size_t position = 0;            // in `pages`
  int page = -1;                  // the page being searched, -1 none yet
  int stage = 1;                  // 1 objects, 2 text files
  std::vector<QPointer<TVellionObj>> objects;
  size_t objectIndex = 0;
  bool objectScanned = false;
  std::vector<TFindFile> files;
  size_t fileIndex = 0;
  TFindPlace from;  // where the search goes on in the object or file
  bool matched = false;
  // The last match, for clearing its selection.
  QPointer<TVellionObj> lastObject;
  // The text file read for searching while its window is not open.
  AnsiString loadedFile;
  std::unique_ptr<TVelRichText> hidden;

  void Reset() {
    pages.clear();
    position = 0;
    page = -1;
    stage = 1;
    objects.clear();
    objectIndex = 0;
    objectScanned = false;
    files.clear();
    fileIndex = 0;
    from = {};
    matched = false;
  }
};

struct TFindModule {
  const TPublication* publication = nullptr;
  TFindState state;
  bool searching = false;
};

TFindModule& M() {
  static TFindModule m;
  return m;
}

// --- what objects show ------------------------------------------------------

bool ShownAsVisible(const TVellionObj* obj) {
  // The object and the holders it lies in, up to the page layer: the cast
  // asks whether a widget is an object at all.
  for (const QWidget* w = obj; w; w = w->parentWidget()) {
    const auto* o = dynamic_cast<const TVellionObj*>(w);
    if (!o) break;
    if (!o->VisibleState) return false;
  }
  return true;
}

// The article a text window shows, or null: the window's content is a plain
// widget, and the cast asks whether it is an object.
TBaseArticle* ArticleIn(const TFloatingWindowForm* w) {
  auto* o = dynamic_cast<TVellionObj*>(w->content);
  return o ? o->Article() : nullptr;
}

// Every action text of an object.
std::vector<const AnsiString*> ActionTextsOf(const TVellionObj& o) {
  std::vector<const AnsiString*> out;
  o.ActionTexts(out);
  return out;
}

// Collects the files of the TextWindow lines of an action text (each once).
void ScanForTextFiles(const AnsiString& action, std::vector<TFindFile>& files) {
  if (action.empty()) return;
  for (const AnsiString& raw : SplitActionLines(action)) {
    const std::string_view line = LineWithoutLead(raw);
    if (ClassifyLine(line).kind != LineKind::Command) continue;
    if (!SameTextInvariant(CommandWordOf(line), "TextWindow")) continue;
    AnsiString args[kMaxArgs + 1];
    int count = 0;
    SplitArguments(line, args, count);
    bool literal = false;
    TFindFile f;
    f.name = PrepareArgument(args[6], ArgFileName, false, false, literal);
    if (f.name.empty()) continue;
    f.upperName = AnsiUpper(f.name);
    bool listed = false;
    for (const TFindFile& have : files) listed = listed || have.upperName == f.upperName;
    if (listed) continue;
    f.line = AnsiString(line);
    f.wordWrap = ContainsText(PrepareArgument(args[7], ArgText, false, false, literal), "WORDWRAP");
    files.push_back(std::move(f));
  }
}

// Searches what `obj` shows from `from`; true with `found`.
bool SearchObject(TVellionObj* obj, const QString& pattern, const TFindPlace& from, TFindPlace& found) {
  auto inStory = [&](const TVelRichText& story) {
    const TRichMatch m = story.Find(pattern, from.start, false);
    if (!m.found()) return false;
    found = {0, m.start, m.length};
    return true;
  };
  auto inText = [&](const QString& text, int item, int start) {
    const TRichMatch m = FindInPlainText(text, pattern, start, false);
    if (!m.found()) return false;
    found = {item, m.start, m.length};
    return true;
  };
  if (TRichTextHolder* r = obj->RichText()) {
    if (r->ReaderView()) return inStory(*r->ReaderView());
    return inStory(*r->StoryForSearch());
  }
  if (TVellionButton* b = obj->Button())
    return inText(AnsiToQString(DialogDriver::StripAccelerators(b->DisplayedCaption())), 0, from.start);
  if (TVellionEditField* e = obj->EditField()) {
    const QString text = e->Memo() ? e->Memo()->toPlainText() : e->LineEdit() ? e->LineEdit()->text() : QString();
    return inText(text, 0, from.start);
  }
  if (TVellionItemsObj* l = obj->ItemList()) {
    const std::vector<AnsiString> items = l->Items();
    for (int i = from.item; i < static_cast<int>(items.size()); ++i)
      if (inText(AnsiToQString(items[static_cast<size_t>(i)]), i, 0)) return true;
    return false;
  }
  return false;
}

// Where the search goes on after a match in `obj`: lists at the next item,
// texts after the match.
TFindPlace After(const TVellionObj* obj, const TFindPlace& m) {
  if (obj->ItemList()) return {m.item + 1, 0, 0};
  return {m.item, m.start + std::max(1, m.length), 0};
}

// Shows a match in its object (its page is shown now).
void SelectInObject(TVellionObj* obj, const QString& pattern, const TFindPlace& m) {
  // The view is searched again from the match: a story read for the search
  // and the view of the shown page hold the same text.
  auto select = [&](TVelRichText* view, const std::function<void(int, int)>& show) {
    if (!view) return;
    const TRichMatch again = view->Find(pattern, m.start, false);
    if (again.found()) show(again.start, again.length);
  };
  if (TRichTextHolder* r = obj->RichText()) {
    select(r->ReaderView(), [r](int s, int l) { r->ShowMatch(s, l); });
  } else if (TVellionEditField* e = obj->EditField()) {
    if (QPlainTextEdit* memo = e->Memo()) {
      QTextCursor c = memo->textCursor();
      c.setPosition(m.start);
      c.setPosition(m.start + m.length, QTextCursor::KeepAnchor);
      memo->setTextCursor(c);
      memo->ensureCursorVisible();
    } else if (QLineEdit* line = e->LineEdit()) {
      line->setSelection(m.start, m.length);
    }
  } else if (TVellionItemsObj* l = obj->ItemList()) {
    // The item becomes the selected one, and the variable follows what the
    // box shows; the change action is the user's, not the search's.
    l->EditQuietly([l, &m] { l->ShowItem(m.item); });
    l->WriteBackValue();
  }
  obj->update();
}

void ClearSelectionIn(TVellionObj* obj) {
  if (!obj) return;
  if (TRichTextHolder* r = obj->RichText()) r->ShowMatch(-1, 0);
  else if (TVellionEditField* e = obj->EditField(); e && e->LineEdit()) e->LineEdit()->deselect();
}

// --- the search ---------------------------------------------------------------

class TSearch {
 public:
  explicit TSearch(TFindState& s) : s_(s) {}
  // True on a match (shown); false when the scope is done or a page name
  // is wrong.
  bool Run();
  bool badPage = false;

 private:
  bool StartScope();
  bool EnterPage();
  bool SearchPage();
  bool SearchFiles();
  bool Matched(int page, TVellionObj* obj, const TFindPlace& m);
  bool MatchedInFile(int page, const TFindFile& f, const TFindPlace& m);
  bool GoTo(int page);
  TFindState& s_;
};

bool TSearch::StartScope() {
  s_.pages.clear();
  const TFloatingHost& host = FloatingHost();
  const AnsiString scope(TrimView(s_.scope));
  if (scope.empty() || SameTextInvariant(scope, "CURRENT")) {
    const int cur = host.currentPage ? host.currentPage() : -1;
    if (M().publication && cur >= 1 && cur < static_cast<int>(M().publication->pages.size()))
      s_.pages.push_back(M().publication->pages[static_cast<size_t>(cur)].name);
  } else if (SameTextInvariant(scope, "ALL")) {
    if (M().publication)
      for (size_t i = 1; i < M().publication->pages.size(); ++i) s_.pages.push_back(M().publication->pages[i].name);
  } else {
    size_t start = 0;
    while (start <= scope.size()) {
      size_t bar = scope.find('|', start);
      if (bar == AnsiString::npos) bar = scope.size();
      s_.pages.emplace_back(scope.substr(start, bar - start));
      start = bar + 1;
    }
  }
  s_.position = 0;
  return !s_.pages.empty();
}

bool TSearch::EnterPage() {
  const AnsiString& name = s_.pages[s_.position];
  const TFloatingHost& host = FloatingHost();
  const int page = host.findPage ? host.findPage(name) : -1;
  if (page < 1) {
    SetLastError("\"" + name + "\"||" + Msg(246));
    badPage = true;
    return false;
  }
  s_.page = page;
  s_.stage = 1;
  s_.objects.clear();
  TPageObjects& objects = TheObjects();
  const bool master = M().publication && static_cast<size_t>(page) < M().publication->pages.size() &&
                      M().publication->pages[static_cast<size_t>(page)].showMasterPage;
  if (master && objects.PageCount() > 0)
    for (TVellionObj* o : objects.AllObjects(0)) s_.objects.emplace_back(o);
  if (page < objects.PageCount())
    for (TVellionObj* o : objects.AllObjects(page)) s_.objects.emplace_back(o);
  s_.objectIndex = 0;
  s_.objectScanned = false;
  s_.files.clear();
  s_.fileIndex = 0;
  s_.from = {};
  return true;
}

bool TSearch::GoTo(int page) {
  const TFloatingHost& host = FloatingHost();
  const int cur = host.currentPage ? host.currentPage() : -1;
  if (page != cur && TheObjects().goToPage) TheObjects().goToPage(page);
  // The page-change action may have refused the change.
  return host.currentPage && host.currentPage() == page;
}

bool TSearch::Matched(int page, TVellionObj* obj, const TFindPlace& m) {
  QPointer<TVellionObj> guard(obj);
  s_.from = After(obj, m);
  s_.matched = true;
  s_.lastObject = obj;
  if (GoTo(page) && guard) SelectInObject(guard, s_.pattern, m);
  return true;
}

bool TSearch::MatchedInFile(int page, const TFindFile& f, const TFindPlace& m) {
  s_.from = {0, m.start + std::max(1, m.length), 0};
  s_.matched = true;
  s_.lastObject = nullptr;
  const AnsiString name = f.name, line = f.line;
  const QString pattern = s_.pattern;
  GoTo(page);
  // The window opens as the page's own line opens it (title, place, size,
  // options), or comes forward when it is open.
  RunAction(line, kFlagNoPageChange, kEventPlugInRequest, kOriginPlugIn, "");
  TFloatingWindowForm* w = FindFloatingWindow(name);
  TBaseArticle* article = w ? ArticleIn(w) : nullptr;
  if (article && article->View()) {
    const TRichMatch again = article->View()->Find(pattern, m.start, false);
    if (again.found()) article->ShowMatch(again.start, again.length);
  }
  return true;
}

bool TSearch::SearchPage() {
  if (s_.stage == 1) {
    for (; s_.objectIndex < s_.objects.size(); ++s_.objectIndex, s_.from = {}, s_.objectScanned = false) {
      TVellionObj* obj = s_.objects[s_.objectIndex];
      if (!obj) continue;
      if (!s_.objectScanned) {
        s_.objectScanned = true;
        for (const AnsiString* a : ActionTextsOf(*obj)) ScanForTextFiles(*a, s_.files);
      }
      if (!ShownAsVisible(obj)) continue;
      TFindPlace m;
      if (SearchObject(obj, s_.pattern, s_.from, m)) return Matched(s_.page, obj, m);
    }
    if (M().publication && static_cast<size_t>(s_.page) < M().publication->pages.size()) {
      const TPageRecord& rec = M().publication->pages[static_cast<size_t>(s_.page)];
      ScanForTextFiles(rec.enterAction, s_.files);
      ScanForTextFiles(rec.exitAction, s_.files);
    }
    s_.stage = 2;
    s_.fileIndex = 0;
    s_.from = {};
  }
  return SearchFiles();
}

bool TSearch::SearchFiles() {
  for (; s_.fileIndex < s_.files.size(); ++s_.fileIndex, s_.from = {}) {
    const TFindFile& f = s_.files[s_.fileIndex];
    const TVelRichText* story = nullptr;
    TFloatingWindowForm* w = FindFloatingWindow(f.name);
    if (TBaseArticle* a = w && w->kind == fkText ? ArticleIn(w) : nullptr; a && a->View()) {
      story = a->View();
    } else {
      if (!s_.hidden || s_.loadedFile != f.upperName) {
        AnsiString text;
        if (!ReadTextWindowFile(f.name, f.wordWrap, text)) continue;  // files that cannot be read are skipped
        s_.hidden = std::make_unique<TVelRichText>();
        s_.hidden->SetFieldText(
            [](const QString& n) { return AnsiToQString(ExpandVariables(QStringToAnsi(n))); });
        s_.hidden->LoadText(text);
        s_.hidden->BuildMergeFields();
        s_.loadedFile = f.upperName;
      }
      story = s_.hidden.get();
    }
    const TRichMatch m = story->Find(s_.pattern, s_.from.start, false);
    if (m.found()) return MatchedInFile(s_.page, f, {0, m.start, m.length});
  }
  return false;
}

bool TSearch::Run() {
  if (s_.page < 0) {
    if (!StartScope()) return false;
    if (!EnterPage()) return false;
  }
  for (;;) {
    if (SearchPage()) return true;
    if (++s_.position >= s_.pages.size()) return false;
    if (!EnterPage()) return false;
  }
}

// The hourglass while a search runs.
struct TBusyCursor {
  TBusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusyCursor() { QGuiApplication::restoreOverrideCursor(); }
};

}  // namespace

AnsiString FindText(TLangId id) { return M().publication ? M().publication->lang[id] : AnsiString(); }

void SetSearchPublication(const TPublication* publication) { M().publication = publication; }

void SetSearchScope(const AnsiString& scope) { M().state.scope = scope; }

bool Searching() { return M().searching; }

bool SearchMatched() { return M().state.matched; }

void RestartSearch() {
  TFindState& s = M().state;
  ClearSelectionIn(s.lastObject);
  s.lastObject = nullptr;
  s.Reset();
}

void ForgetSearch() {
  TFindState& s = M().state;
  s.Reset();
  s.lastObject = nullptr;
  s.hidden.reset();
  s.loadedFile.clear();
}

void ClearSearch() {
  M().state = TFindState{};
  M().publication = nullptr;
}

TSearchEnd SearchOnce(const QString& text) {
  TFindModule& m = M();
  m.state.pattern = text.toUpper();
  if (m.searching) return TSearchEnd::Stopped;
  m.searching = true;
  TSearchEnd end = TSearchEnd::Stopped;
  try {
    TBusyCursor busy;
    TSearch search(m.state);
    if (search.Run())
      end = TSearchEnd::Found;
    else
      end = search.badPage ? TSearchEnd::Stopped : TSearchEnd::NotFound;
    if (end != TSearchEnd::Found) m.state.Reset();
  } catch (const std::exception& e) {
    m.state.Reset();
    m.searching = false;
    Errors().ShowError(e.what());
    return TSearchEnd::Stopped;
  }
  m.searching = false;
  return end;
}

void ShowNotFound() {
  QueryRequest req;
  req.kind = "alert";
  req.title = FindText(TLangId::FindTitle);
  req.text = FindText(TLangId::FindError);
  req.buttons = {FindText(TLangId::Ok)};
  req.picture = TheDialogSettings().alertImage;
  req.cancelButton = 0;
  Dialogs().Query(req);
}

}  // namespace vl
