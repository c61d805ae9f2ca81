// The page list and the page switch: page-change, exit and enter actions,
// history, the deferred change of an enter action, and the master page.
#include "pages/VLPageList.h"

#include <string>

#include "actions/Interpreter.h"
#include "actions/MathExpr.h"
#include "actions/Vars.h"
#include "runtime/Global.h"
#include "runtime/Messages.h"
#include "runtime/Publication.h"
#include "runtime/Session.h"
#include "runtime/Trace.h"

namespace vl {

// Thrown by AddPage for an index outside 0..PageCount() and by SetPageIndex for any index that
// IsValidIndex rejects.
EInvalidPageIndex::EInvalidPageIndex() : std::runtime_error("Invalid page index.") {}

// ---------------------------------------------------------------------------
// TVLPageList

TVLPageList::TVLPageList() = default;
TVLPageList::~TVLPageList() = default;

// Inserts before position index, so index == PageCount() appends. If the current page sits at or
// after that position it moves up one place, and pageIndex_ follows it so it still names the same
// page: with page 2 current, inserting at 1 makes it 3. With no current page (-1) nothing shifts.
// The returned reference stays valid while the list keeps the page, because the unique_ptr owns it
// and the vector moves only pointers.
TVLPage& TVLPageList::AddPage(std::string_view name, int index) {
  if (index < 0 || index > PageCount()) throw EInvalidPageIndex();
  auto page = std::make_unique<TVLPage>();
  page->name = AnsiString(name);
  TVLPage& ref = *page;
  pages_.insert(pages_.begin() + index, std::move(page));
  if (pageIndex_ >= index) {
    ++pageIndex_;
    nextPageIndex_ = pageIndex_;
  }
  return ref;
}

// Returns the first match, so with duplicate names the lowest index wins, and -1 when none
// matches. The master page at 0 can match too, so callers treat any result below 1 as "not found".
int TVLPageList::FindPage(std::string_view name) const {
  for (int i = 0; i < PageCount(); ++i)
    if (SameTextAnsi(pages_[i]->name, name)) return i;
  return -1;
}

TVLPage* TVLPageList::Page(int index) { return IsValidIndex(index) ? pages_[index].get() : nullptr; }
const TVLPage* TVLPageList::Page(int index) const {
  return IsValidIndex(index) ? pages_[index].get() : nullptr;
}

// An invalid index throws, the current index does nothing, and a call made while a change is under
// way (changing_) is dropped. While OnPageChange runs, nextPageIndex_ names the target; a veto, an
// exception or the end of the switch sets it back to pageIndex_. OnPageChange is skipped when no
// page is current yet, which is the first switch after ClearPages. changing_ is cleared before
// OnPageChanged, so that handler may start a new switch.
void TVLPageList::SetPageIndex(int index) {
  if (!IsValidIndex(index)) throw EInvalidPageIndex();
  if (index == pageIndex_) return;
  if (changing_) return;
  changing_ = true;
  nextPageIndex_ = index;
  if (pageIndex_ != -1 && OnPageChange) {
    bool allow = true;
    try {
      OnPageChange(index, allow);
    } catch (...) {
      changing_ = false;
      nextPageIndex_ = pageIndex_;
      throw;
    }
    if (!allow) {
      changing_ = false;
      nextPageIndex_ = pageIndex_;
      return;
    }
  }
  TVLPage* old = Page(pageIndex_);
  TVLPage& target = *pages_[index];
  target.visible = true;
  target.hasHandle = true;
  if (old) {
    old->visible = false;
    // Only with ConserveResources does the page left behind give up its handle; otherwise it keeps
    // it while hidden.
    if (ConserveResources) old->hasHandle = false;
  }
  pageIndex_ = index;
  if (OnInvalidate && !Frozen()) OnInvalidate();
  changing_ = false;
  if (OnPageChanged) OnPageChanged(pageIndex_);
  nextPageIndex_ = pageIndex_;
}

// Leaves no page current, so the next SetPageIndex skips OnPageChange and fires no leave or enter
// events.
void TVLPageList::ClearPages() {
  pages_.clear();
  pageIndex_ = -1;
  nextPageIndex_ = -1;
  changing_ = false;
}

void TVLPageList::FreezeDrawing() { ++frozen_; }

// The count stops at zero, so an unmatched thaw still invalidates.
void TVLPageList::ThawDrawing() {
  if (frozen_ > 0) --frozen_;
  if (frozen_ == 0 && OnInvalidate) OnInvalidate();
}

// ---------------------------------------------------------------------------
// PageHost

void PageHost::PageShown(int index, const AnsiString& name) {
  if (trace::Active()) trace::Record({"page", std::to_string(index), name});
}

// ---------------------------------------------------------------------------
// TVLPageNavigator

namespace {
// The run's pages.
struct ActiveNavigator {
  // Set by SetActivePages and read through ActivePages; a navigator clears it on destruction only
  // when it still points to itself.
  TVLPageNavigator* nav = nullptr;
};

// Restores the history switch however the return ends.
struct HistoryOff {
  bool& flag;
  explicit HistoryOff(bool& f) : flag(f) { flag = false; }
  ~HistoryOff() { flag = true; }
};
}  // namespace

TVLPageNavigator* ActivePages() { return TheSession().Part<ActiveNavigator>().nav; }
void SetActivePages(TVLPageNavigator* nav) { TheSession().Part<ActiveNavigator>().nav = nav; }

// The list's veto hook forwards to PageListPageChange, which never refuses. The page added here is
// the master page at index 0.
TVLPageNavigator::TVLPageNavigator(PageHost& host) : host_(host) {
  list_.OnPageChange = [this](int index, bool& allow) { PageListPageChange(index, allow); };
  list_.OnPageChanged = [this](int index) {
    if (events_.pageChanged) events_.pageChanged(index);
  };
  slideTimer_.SetOnTimer([this] { SlideTick(); });
  // The master page exists from the start.
  list_.AddPage("", 0);
  list_.SetPageIndex(0);
}

TVLPageNavigator::~TVLPageNavigator() {
  slideTimer_.Stop();
  if (ActivePages() == this) SetActivePages(nullptr);
}

// The publication's first page becomes the master at index 0, and every later page's background
// points at it through MasterPage. Since ClearPages leaves no page current, the SetPageIndex(0)
// below fires no leave or enter events. History is emptied and the start-up action is armed to run
// again on the next ShowPage.
void TVLPageNavigator::Build(const TPublication& pub) {
  slideTimer_.Stop();
  show_.reset();
  history_.clear();
  historyEnabled_ = true;
  startupRan_ = false;
  masterOn_ = 0;
  list_.ClearPages();
  for (size_t i = 0; i < pub.pages.size(); ++i) {
    TVLPage& page = list_.AddPage(pub.pages[i].name, static_cast<int>(i));
    page.background = TVellionBackground(pub.pages[i]);
    page.background.PublicationRect = QRect(0, 0, pub.settings.screenWidth, pub.settings.screenHeight);
  }
  // An empty publication still gets a master page, so index 0 stays valid.
  if (list_.PageCount() == 0) list_.AddPage("", 0);
  TVellionBackground* master = &list_.Page(0)->background;
  master->MasterPage = nullptr;
  for (int i = 1; i < list_.PageCount(); ++i) list_.Page(i)->background.MasterPage = master;
  // The master page rests in plain white until a page shows it.
  list_.SetPageIndex(0);
  pageChangeAction = pub.settings.pageChangeAction;
  startupAction = pub.settings.startupAction;
  usesStandardPalette = pub.usesStandardPalette;
  publicationColors = pub.settings.screenColors;
}

TVellionBackground* TVLPageNavigator::CurrentBackground() {
  TVLPage* p = CurrentPage();
  return p ? &p->background : nullptr;
}

TVellionBackground* TVLPageNavigator::MasterBackground() {
  TVLPage* p = list_.Page(0);
  return p ? &p->background : nullptr;
}

// The master page (index 0) never shows itself, and an invalid index gives false.
bool TVLPageNavigator::ShowsMaster(int index) const {
  const TVLPage* p = list_.Page(index);
  return index > 0 && p && p->background.ShowMasterPage;
}

// masterOn_ is the page whose look the master copied, or 0 for none. The look is copied on every
// entry, but masterArranged fires only when that page changes. From 3 to 5 (both showing the
// master): copy, then event 5. Then to 2 (not showing it): reset, then event -1.
void TVLPageNavigator::ArrangeMasterPage(int index) {
  TVellionBackground* master = MasterBackground();
  if (!master) return;
  if (ShowsMaster(index)) {
    master->CopyLookFrom(list_.Page(index)->background);
    if (masterOn_ != index) {
      masterOn_ = index;
      if (events_.masterArranged) events_.masterArranged(index);
    }
  } else if (masterOn_ != 0) {
    masterOn_ = 0;
    master->ResetLook();
    if (events_.masterArranged) events_.masterArranged(-1);
  }
}

// Runs inside SetPageIndex before the switch, so PageIndex() is still the page being left.
void TVLPageNavigator::PageListPageChange(int index, bool& /*allow*/) {
  const int old = list_.PageIndex();
  if (events_.pageLeave && list_.IsValidIndex(old)) events_.pageLeave(old, ShowsMaster(old));
  ArrangeMasterPage(index);
  if (events_.pageEnter) events_.pageEnter(index, ShowsMaster(index));
}

// On the master page, or with no page, a null background is passed in place of the page's own.
bool TVLPageNavigator::ApplyPagePalette() {
  return vl::ApplyPagePalette(list_.PageIndex() > 0 ? CurrentBackground() : nullptr, usesStandardPalette,
                              publicationColors);
}

// Shows the page without page-change, exit, enter or start-up actions and adds nothing to the
// history.
void TVLPageNavigator::MakeStartPageCurrent(int index) {
  if (!list_.IsValidIndex(index)) return;
  list_.SetPageIndex(index);
  ApplyPagePalette();
}

// The page-change action sees the target's name in [PageChangeName] and may rewrite it. Reading it
// back decides the page: an empty name cancels the change, and a name that is unknown or names the
// master sets error 246 and cancels. The variable is removed after it is read. The current page's
// exit action runs before ShowPage.
void TVLPageNavigator::ChangePage(int index, bool withActions) {
  if (withActions && !pageChangeAction.empty() && !host_.ShuttingDown()) {
    const TVLPage* target = list_.Page(index);
    SetVariable("[PageChangeName]", target ? std::string_view(target->name) : std::string_view());
    host_.RunPublicationAction(pageChangeAction, "", kFlagNoPageChange, kEventPageChange);
    const AnsiString name = GetVariableValue("PageChangeName", 0);
    GlobalVars().Remove("PageChangeName");
    if (name.empty()) return;
    const int found = list_.FindPage(name);
    if (found < 1) {
      SetLastError(Msg(246));
      return;
    }
    index = found;
  }
  // Without a page-change action an invalid index is only caught here, silently and before any
  // exit action.
  if (!list_.IsValidIndex(index)) return;
  if (withActions) {
    const TVLPage* cur = CurrentPage();
    if (cur && !cur->background.ExitAction.empty())
      host_.RunPublicationAction(cur->background.ExitAction, cur->name, kFlagNoPageChange, kEventPageExit);
  }
  ShowPage(index);
}

// finish runs on success and after an exception. It turns the busy cursor off, runs the start-up
// action on the first show only (before that page's enter action), and runs the enter action only
// if the switch took place and no action has since moved to another page. Showing the current page
// again still counts as switched: its enter action runs and pageShown fires, but nothing repaints.
// The page left is pushed to the history even then, and the oldest entry is dropped at
// kMaxPageHistory.
void TVLPageNavigator::ShowPage(int index) {
  if (!list_.IsValidIndex(index)) return;
  const int from = list_.PageIndex();
  const bool changes = index != from;
  if (changes && events_.plugInPageChange) events_.plugInPageChange(index);
  host_.BusyCursor(true);
  bool switched = false;
  auto finish = [&] {
    if (events_.afterSwitch) events_.afterSwitch();
    host_.BusyCursor(false);
    if (!startupAction.empty() && !startupRan_) {
      startupRan_ = true;
      host_.RunPublicationAction(startupAction, "", 0, kEventStartup);
    }
    if (switched && list_.PageIndex() == index) {
      const TVLPage* page = list_.Page(index);
      if (page && !page->background.EnterAction.empty())
        host_.RunPublicationAction(page->background.EnterAction, page->name, 0, kEventPageEnter);
    }
    host_.RestartIdleTimer();
  };
  try {
    if (historyEnabled_) {
      if (history_.size() >= static_cast<size_t>(kMaxPageHistory)) history_.pop_front();
      history_.push_back(from);
    }
    if (changes) host_.BeforeSwitch(from, index);
    if (events_.beforeSwitch) events_.beforeSwitch();
    list_.SetPageIndex(index);
    switched = list_.PageIndex() == index;
    ApplyPagePalette();
    // The last argument is the signed distance of the move: from 2 to 5 gives 3, from 5 to 2 gives
    // -3.
    if (switched && changes) host_.RepaintPage(from, index, index - from);
    if (switched) {
      TVLPage* page = list_.Page(index);
      if (events_.pageShown) events_.pageShown(index, ShowsMaster(index));
      host_.PageShown(index, page->name);
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

namespace {
// True when every line after the current one is blank, a comment or a label.
bool AtLastCommand(TActionEval& ev) {
  const auto& lines = ev.Lines();
  // A LineNumber below zero starts the scan at the first line, and an action with no lines counts
  // as finished.
  for (size_t i = static_cast<size_t>(std::max(ev.LineNumber(), 0)); i < lines.size(); ++i) {
    const LineKind k = lines[i].cls.kind;
    if (k != LineKind::Blank && k != LineKind::Comment && k != LineKind::Label) return false;
  }
  return true;
}
}  // namespace

void TVLPageNavigator::GoToPageIndex(TActionEval* running, int index) {
  // The master page, the current page and indices past the last page are ignored.
  if (index == list_.PageIndex() || index < 1 || index > list_.PageCount() - 1) return;
  if (running && running->EventCode() == kEventPageEnter && AtLastCommand(*running)) {
    // The enter action finishes (without yielding) before the next page's
    // exit and enter actions run.
    ++running->ownSuspend;
    SetSuspendCount(SuspendCount() + 1);
    host_.PostPageChange(index);
    return;
  }
  ChangePage(index, true);
}

// History is switched off so that the return does not record itself. The entry is popped only if
// the list landed on that page and it is still the newest, so a change that was posted instead
// leaves it in place. With history [1, 4], a return shows page 4 and leaves [1].
void TVLPageNavigator::ReturnToPage(TActionEval* running) {
  if (history_.empty()) return;
  const int newest = history_.back();
  HistoryOff off(historyEnabled_);
  GoToPageIndex(running, newest);
  if (list_.PageIndex() == newest && !history_.empty() && history_.back() == newest) history_.pop_back();
}

// ---------------------------------------------------------------------------
// The slide show

void TVLPageNavigator::StartSlideShow(std::string_view pages, std::string_view delay, std::string_view mode,
                                      std::string_view subroutine) {
  int64_t ms = kDefaultSlideDelay;
  Extended d = 0;
  // A number is clamped to 0..1e9 and then raised to kMinSlideDelay, and text that is not a number
  // keeps kDefaultSlideDelay: "-5" gives 0, then kMinSlideDelay.
  if (TextToExtended(TrimView(delay), d)) ms = d > 1e9 ? 1000000000 : d < 0 ? 0 : static_cast<int64_t>(d);
  if (ms < kMinSlideDelay) ms = kMinSlideDelay;
  // Stopping a running show here runs that show's subroutine before the new one is built.
  StopSlideShow();
  auto show = std::make_unique<TSlideShowRec>();
  show->loop = SameTextInvariant(mode, "Loop");
  show->subroutine = AnsiString(subroutine);
  if (SameTextInvariant(pages, "All")) {
    // "All" takes every page except the master, in list order.
    for (int i = 1; i < list_.PageCount(); ++i) show->pages.push_back(list_.Page(i)->name);
  } else {
    size_t pos = 0;
    AnsiString field;
    while (NextField(pages, pos, '|', false, field)) show->pages.push_back(field);
  }
  show_ = std::move(show);
  slideTimer_.SetInterval(0);
  slideDelay_ = ms;
  if (SlideGoto()) {
    // The actions run by the first page change may already have stopped the show, so it is checked
    // again before it is armed.
    if (show_) {
      show_->running = true;
      slideTimer_.SetInterval(slideDelay_);
    }
  } else {
    // Not started: freed without its subroutine.
    slideTimer_.Stop();
    show_.reset();
  }
}

// Fails when there is no show, when the position is out of range, or when the name is unknown or
// names the master; that last case sets an error quoting the name. Being on the page already
// counts as success, with no actions run.
bool TVLPageNavigator::SlideGoto() {
  if (!show_ || show_->position < 0 || show_->position >= static_cast<int>(show_->pages.size())) return false;
  const AnsiString name = show_->pages[static_cast<size_t>(show_->position)];
  const int index = list_.FindPage(name);
  if (index < 1) {
    SetLastError("\"" + name + "\"\r" + Msg(246));
    return false;
  }
  if (index != list_.PageIndex()) ChangePage(index, true);
  return true;
}

void TVLPageNavigator::SlideTick() {
  // The timer stays stopped while the page actions run, and is restarted only if the show survives
  // them. A page that cannot be shown leaves the show in place with its timer stopped.
  slideTimer_.Stop();
  if (!show_) return;
  ++show_->position;
  if (show_->loop && show_->position >= static_cast<int>(show_->pages.size())) show_->position = 0;
  if (show_->position >= static_cast<int>(show_->pages.size())) {
    StopSlideShow();
    return;
  }
  if (SlideGoto() && show_) slideTimer_.SetInterval(slideDelay_);
}

void TVLPageNavigator::StopSlideShow() {
  slideTimer_.Stop();
  if (!show_) return;
  AnsiString sub;
  // Only a show that was running runs its subroutine, so stopping a paused show or one that never
  // started runs none. The show is released before the subroutine runs, so a subroutine that
  // starts or stops a show finds none. A failed subroutine sets error 240.
  if (show_->running) sub = show_->subroutine;
  show_.reset();
  if (!sub.empty() && !RunSubroutine(sub, 0)) SetLastError(Msg(240));
}

void TVLPageNavigator::PauseSlideShow() {
  if (!show_) return;
  // Resuming goes to the next page at once through SlideTick instead of waiting out a delay.
  if (show_->running) {
    show_->running = false;
    slideTimer_.Stop();
  } else {
    show_->running = true;
    SlideTick();
  }
}

}  // namespace vl
