// The find window: its form, its commands and the headless steps that use
// it. The search it runs is FindSearch.cpp's.
#include "windows/Find.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "actions/CommandApi.h"
#include "platform/FloatHost.h"
#include "platform/Foreground.h"
#include "runtime/Global.h"
#include "runtime/Lifecycle.h"
#include "runtime/Messages.h"
#include "runtime/Trace.h"
#include "windows/DialogDriver.h"
#include "windows/FindSearch.h"

namespace vl {
namespace {

// Caps the characters the search edit accepts.
constexpr int kMaxSearchText = 45;

// The form while it exists (one per publication).
QPointer<TFindForm> gForm;

// The form's texts come from the loaded publication through FindText, which gives an empty text
// while no publication is set.
AnsiString Lang(TLangId id) { return FindText(id); }

// The form is made on first use and owned by the main window when the host supplies one; gForm is
// a QPointer, so once a closed form is deleted the next call builds a fresh one.
TFindForm* EnsureForm() {
  if (!gForm) {
    const TFloatingHost& host = FloatingHost();
    QWidget* owner = host.mainWindow ? host.mainWindow() : nullptr;
    gForm = new TFindForm(owner);
  }
  return gForm;
}

}  // namespace

// ---------------------------------------------------------------------------

TFindForm::TFindForm(QWidget* owner) : TDialogForm(owner, Lang(TLangId::FindTitle)) {
  // Stays on top and non-modal, so the page underneath keeps working while matches are shown on
  // it.
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setModal(false);
  Prompt = new QLabel(AnsiToQString(Lang(TLangId::FindPrompt)), this);
  SearchEdit = new QLineEdit(this);
  SearchEdit->setMaxLength(kMaxSearchText);
  FindBtn = new QPushButton(AnsiToQString(Lang(TLangId::FindFirst)), this);
  NextBtn = new QPushButton(AnsiToQString(Lang(TLangId::FindNext)), this);
  CloseBtn = new QPushButton(AnsiToQString(Lang(TLangId::Close)), this);
  // As the default button, Enter in the edit starts a new search from the beginning.
  FindBtn->setDefault(true);
  FindBtn->setAutoDefault(true);
  connect(FindBtn, &QPushButton::clicked, this, [this] { FindFirstClicked(); });
  connect(NextBtn, &QPushButton::clicked, this, [this] { FindNextClicked(); });
  connect(CloseBtn, &QPushButton::clicked, this, [this] { CloseForm(); });
  connect(SearchEdit, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });

  // The layout: the prompt and the edit side by side over a centred row of
  // three buttons of one size.
  const int bw = ButtonWidth({FindBtn->text(), NextBtn->text(), CloseBtn->text()});
  // Worked example with bw 75, promptWidth 60, editWidth 100: w is 164 and clientWidth is max(257,
  // 180), so 257; the button row is 3*75+16 = 241 wide (two 8-pixel gaps), starting at 128-120 =
  // 8.
  const int bh = ButtonHeight();
  const int promptWidth = Metrics().horizontalAdvance(Prompt->text());
  const int editWidth = Metrics().horizontalAdvance(QString(24, QChar('M'))) / 2 + 8;
  const int editHeight = Metrics().height() + 8;
  const int w = promptWidth + editWidth + 4;
  const int clientWidth = std::max(3 * bw + 32, w + 16);
  const int editTop = 16;
  const int clientHeight = editTop + editHeight + bh + 33;
  const int promptLeft = clientWidth / 2 - w / 2;
  Prompt->setGeometry(promptLeft, editTop, promptWidth, editHeight);
  SearchEdit->setGeometry(promptLeft + promptWidth + 4, editTop, editWidth, editHeight);
  const int buttonsTop = editTop + editHeight + 21;
  int left = clientWidth / 2 - (3 * bw + 16) / 2;
  for (QPushButton* b : {FindBtn, NextBtn, CloseBtn}) {
    b->setGeometry(left, buttonsTop, bw, bh);
    left += bw + 8;
  }
  FinishLayout(clientWidth, clientHeight);
}

TFindForm::~TFindForm() {
  // Traces the close only when CloseForm has not already done so, so a shown form is traced closed
  // once.
  if (!closed_ && shown_) trace::Record({"window", "close", Lang(TLangId::FindTitle)});
}

void TFindForm::UpdateButtons() {
  FindBtn->setEnabled(!SearchEdit->text().isEmpty());
  // Next is enabled only while the search state holds a match; a new search, a search that found
  // nothing, and the form's close all reset it.
  NextBtn->setEnabled(SearchMatched());
}

void TFindForm::Prepare(const AnsiString& scope) {
  RestoreMinimisedApplication();
  SetSearchScope(scope);
  UpdateButtons();
}

void TFindForm::ShowForm() {
  if (!isVisible()) {
    show();
    if (!shown_) trace::Record({"window", "open", "find", Lang(TLangId::FindTitle)});
    shown_ = true;
  }
  raise();
  ForceForeground(this);
  SearchEdit->setFocus(Qt::OtherFocusReason);
}

void TFindForm::Search() {
  // SearchOnce can change pages and run a TextWindow line, and the not-found alert is a modal
  // dialog, so either may delete this form; the guard is checked after each.
  QPointer<TFindForm> self(this);
  const TSearchEnd end = SearchOnce(SearchEdit->text());
  if (!self) return;
  UpdateButtons();
  if (end == TSearchEnd::Found) {
    // After a match, focus moves to Next so Enter continues from it; a stopped search (a wrong
    // page name) changes nothing here.
    NextBtn->setFocus(Qt::OtherFocusReason);
  } else if (end == TSearchEnd::NotFound) {
    ShowNotFound();
    if (!self) return;
    UpdateButtons();
    SearchEdit->selectAll();
    SearchEdit->setFocus(Qt::OtherFocusReason);
  }
}

void TFindForm::FindFirstClicked() {
  // A click that arrives while a search is still running, for example from a nested event loop, is
  // ignored.
  if (Searching()) return;
  // Clears the previous match's selection and resets the state, so the scope's page list is
  // rebuilt.
  RestartSearch();
  Search();
}

void TFindForm::FindNextClicked() {
  if (Searching()) return;
  Search();
}

void TFindForm::CloseForm() {
  // Several paths lead here (Close button, Esc through reject, the close box, the lifecycle), so
  // the flag makes later calls do nothing.
  if (closed_) return;
  closed_ = true;
  if (shown_) trace::Record({"window", "close", Lang(TLangId::FindTitle)});
  ForgetSearch();
  hide();
  // deleteLater defers the deletion because CloseForm is often reached from one of this form's own
  // slots.
  if (gForm == this) gForm = nullptr;
  deleteLater();
}

void TFindForm::reject() { CloseForm(); }

void TFindForm::closeEvent(QCloseEvent* e) {
  // The close is accepted and the form freed, not merely hidden.
  e->accept();
  CloseForm();
}

// ---------------------------------------------------------------------------

void FindCommand(const AnsiString& scope) {
  TFindForm* f = EnsureForm();
  f->Prepare(scope);
  f->ShowForm();
}

void FindFirstCommand(const AnsiString& scope, const AnsiString& text) {
  TFindForm* f = EnsureForm();
  f->Prepare(scope);
  f->SearchEdit->setText(AnsiToQString(text));
  f->FindFirstClicked();
}

void FindNextCommand() {
  // Does nothing when no form exists.
  if (TFindForm* f = gForm) f->FindNextClicked();
}

bool CloseFindWindow(std::string_view name) {
  // True for the name "FIND" even when no form is open, so the caller treats that name as handled.
  if (!SameTextInvariant(TrimView(name), "FIND")) return false;
  if (TFindForm* f = gForm) f->CloseForm();
  return true;
}

TFindForm* FindFormIfAny() { return gForm; }

bool TypeInFindWindow(const AnsiString& text, AnsiString& why) {
  TFindForm* f = gForm;
  if (!f || !f->isVisible()) {
    why = "the find window is not open";
    return false;
  }
  f->SearchEdit->setFocus(Qt::OtherFocusReason);
  f->SearchEdit->clear();
  f->SearchEdit->insert(AnsiToQString(text));
  return true;
}

bool PressInFindWindow(const AnsiString& caption, AnsiString& why) {
  TFindForm* f = gForm;
  if (!f || !f->isVisible()) {
    why = "the find window is not open";
    return false;
  }
  const struct {
    QPushButton* button;
    const char* role;
  } buttons[] = {{f->FindBtn, "Find"}, {f->NextBtn, "Next"}, {f->CloseBtn, "Close"}};
  for (const auto& b : buttons) {
    // A button matches by its shown caption or by its role word; the first of the three that
    // matches is used.
    if (!DialogDriver::SameCaption(QStringToAnsi(b.button->text()), caption) && !SameTextInvariant(caption, b.role))
      continue;
    if (!b.button->isEnabled()) {
      why = "the button " + caption + " is disabled";
      return false;
    }
    b.button->click();
    return true;
  }
  why = "the find window has no button " + caption;
  return false;
}

namespace {

void DoFind(CommandContext& c) { FindCommand(c.Arg(1)); }
void DoFindFirst(CommandContext& c) { FindFirstCommand(c.Arg(1), c.Arg(2)); }
void DoFindNext(CommandContext&) { FindNextCommand(); }

const CommandBinder kBind{{cmd::Find, DoFind}, {cmd::FindFirst, DoFindFirst}, {cmd::FindNext, DoFindNext}};

// The form and its state belong to one publication: they go when it closes
// (a chained load starts with none).
const LifecycleRegistrar kFind("find", [](LifecycleParticipant& p) {
  // Both load and start point the search at the publication; shutdown, close and destroy each
  // close the form, and destroy also clears the search state and the publication.
  p.load = [](LifecycleContext& ctx) { SetSearchPublication(ctx.publication); };
  p.start = [](LifecycleContext& ctx) { SetSearchPublication(ctx.publication); };
  p.shutdown = [](LifecycleContext&) {
    if (TFindForm* f = gForm) f->CloseForm();
  };
  p.close = [](LifecycleContext&) {
    if (TFindForm* f = gForm) f->CloseForm();
  };
  p.destroy = [](LifecycleContext&) {
    if (TFindForm* f = gForm) f->CloseForm();
    ClearSearch();
  };
});

}  // namespace
}  // namespace vl
