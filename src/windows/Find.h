#pragma once
// Find: searching the text of the publication. The find window (TFindForm)
// holds the text searched for and its three buttons; the search itself goes
// through the pages of its scope in order ("CURRENT" or empty: the current
// page; "ALL": every page from the first; else page names separated by "|"),
// and in each page through
//   1. the objects (the master page's first when the page shows it, each in
//      creation order, holders before what they hold): text objects and
//      articles in their rich text, buttons in their captions, edit fields
//      in their text, list and combo boxes item by item; while doing so the
//      objects' actions are scanned for the text files TextWindow would open;
//   2. the page's enter and exit actions, scanned the same way;
//   3. those text files: in their open text window, else read as the window
//      would show them.
// Letter case never matters and "*" stands for any run of characters within
// a line. Link targets and hidden text are not text and are never found.
// A match goes to its page and is selected there (a text file's window is
// opened by its own TextWindow line); the next search goes on after it.
// When the scope holds no further match the state is reset and the
// not-found message (L_FINDERROR=) is shown.
//
// The window is traced "window<TAB>open<TAB>find<TAB>TITLE" when it shows
// and "window<TAB>close<TAB>TITLE" when it closes.
#include <QString>
#include <string_view>

#include "runtime/Ansi.h"
#include "windows/DialogForm.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vl {

class TFindForm : public TDialogForm {
 public:
  explicit TFindForm(QWidget* owner);
  ~TFindForm() override;

  QLabel* Prompt = nullptr;
  QLineEdit* SearchEdit = nullptr;
  QPushButton* FindBtn = nullptr;
  QPushButton* NextBtn = nullptr;
  QPushButton* CloseBtn = nullptr;

  // Stores the scope and brings the buttons up to date.
  void Prepare(const AnsiString& scope);
  // Shows the form (traced once while it is up).
  void ShowForm();
  // The buttons: a new search from the start, and the next match.
  void FindFirstClicked();
  void FindNextClicked();
  // Closes and frees the form; its search state goes with it.
  void CloseForm();

  void reject() override;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void UpdateButtons();
  void Search();
  bool shown_ = false;
  bool closed_ = false;
};

// The commands.
void FindCommand(const AnsiString& scope);                           // Find
void FindFirstCommand(const AnsiString& scope, const AnsiString& text);  // FindFirst
void FindNextCommand();                                              // FindNext
// CloseWindow "FIND": true when it named the find window.
bool CloseFindWindow(std::string_view name);

// The form while it exists (shown or not), else null.
TFindForm* FindFormIfAny();

// The headless steps: type into the shown form's field, press one of its
// buttons by caption ("&" and letter case ignored; "Find", "Next" and
// "Close" also name them by their role). False with the reason when they
// cannot.
bool TypeInFindWindow(const AnsiString& text, AnsiString& why);
bool PressInFindWindow(const AnsiString& caption, AnsiString& why);

}  // namespace vl
