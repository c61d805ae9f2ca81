// The text object: rich text from the publication record, laid out in the
// object's box while its page is shown.
#include "objects/ObjText.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "actions/Vars.h"
#include "objects/FocusRing.h"
#include "objects/ObjAccessible.h"
#include "objects/PageObjects.h"
#include "runtime/Global.h"

namespace vl {

AnsiString LinkActionText(const QString& target) {
  return ExpandActionLineBreaks(QStringToAnsi(target));
}

// Mouse tracking delivers move events with no button held, so mouseMoveEvent can switch the cursor
// whenever the pointer crosses a link.
TVellionText::TVellionText(QWidget* owner, int objType) : TRichTextObj(owner, objType) {
  setMouseTracking(true);
}

TVellionText::~TVellionText() = default;

// Keys this object reads itself; every other key goes on to the drag object's reader.
bool TVellionText::ApplyKey(const TObjectKey& key, const TObjectReadContext& ctx) {
  switch (key.id) {
    case TPubKey::Text: Txt = TextValue(key); return true;
    case TPubKey::WordWrap: WordWrap = key.flag; return true;
    // The margins keep a negative value within ±kMaxObjectExtent, but TextRect counts a negative
    // margin as 0.
    case TPubKey::HMargin: HorzMargin = Clamp(key.number, -kMaxObjectExtent, kMaxObjectExtent); return true;
    case TPubKey::VMargin: VertMargin = Clamp(key.number, -kMaxObjectExtent, kMaxObjectExtent); return true;
    default: return TVellionDragObj::ApplyKey(key, ctx);
  }
}

void TVellionText::Loaded() {
  // The variables written in the text: their changes refresh it.
  WatchVariablesIn(Txt);
}

QRect TVellionText::TextRect() const {
  QRect r = rect();
  int lw = LineWidth() > 0 ? LineWidth() : 0;
  // Example: a 100×50 object with line width 2, HorzMargin 5 and VertMargin -3 gives h=5, v=0, so
  // the text box is adjusted by (7,2,-7,-2) to 86×46.
  int h = std::max(0, HorzMargin), v = std::max(0, VertMargin);
  return r.adjusted(lw + h, lw + v, -lw - h, -lw - v);
}

void TVellionText::FillStory(TVelRichText& v) const {
  v.SetDefaultFont(ObjectFont());
  v.SetLinkColor(DisplayColor(Globals().linkColor));
  // Merge fields get their shown value by expanding the field name through the variables.
  v.SetFieldText([](const QString& name) { return AnsiToQString(ExpandVariables(QStringToAnsi(name))); });
  v.LoadText(Txt);
}

// A fresh story apart from view_, so find can search the text while the page is not shown; the
// caller owns it.
std::unique_ptr<TVelRichText> TVellionText::StoryForSearch() const {
  auto story = std::make_unique<TVelRichText>();
  FillStory(*story);
  story->BuildMergeFields();
  return story;
}

void ShowRichMatch(TVelRichText* view, int start, int length) {
  if (!view) return;
  // A zero length still selects, clearing any selection, but the view is scrolled only to a real
  // match.
  view->Select(start, length);
  if (length > 0) view->ShowPosition(start);
}

void TVellionText::ShowMatch(int start, int length) {
  ShowRichMatch(view_.get(), start, length);
  update();
}

// The view is made once per showing of the page and reused by later reloads until OnPageLeave
// drops it.
void TVellionText::LoadView() {
  if (!view_) view_ = std::make_unique<TVelRichText>();
  TVelRichText& v = *view_;
  FillStory(v);
  if (pendingFontMode_ != 0) {
    int mode = pendingFontMode_;
    // The pending mode is cleared before it is applied, so a later reload does not apply it again.
    pendingFontMode_ = 0;
    v.ApplyFontToAll(ObjectFont(), mode == 2);
  }
  // Text in the default colour takes the object's font colour.
  v.SetDefaultColor(DisplayColor(FontColor));
  QRect tr = TextRect();
  v.SetBox(QSizeF(tr.width(), tr.height()), WordWrap);
  // Watching follows the building of the merge fields, because WatchFields walks the names those
  // fields hold.
  v.BuildMergeFields();
  WatchFields();
  // The offset saved when the page was left is restored only after the box is set for the new
  // layout.
  v.ScrollTo(0, savedScroll_);
  update();
}

// ---------------------------------------------------------------------------
// Keyboard and screen-reader access to the links of a rich text

std::vector<TRichLinkSpan> TRichTextHolder::ReaderLinks() const {
  TVelRichText* v = ReaderView();
  return v ? v->Links() : std::vector<TRichLinkSpan>();
}

QString TRichTextHolder::ReaderText() const {
  TVelRichText* v = ReaderView();
  return v ? v->ReaderText() : QString();
}

bool TRichTextHolder::ActivateLink(int index) {
  const std::vector<TRichLinkSpan> links = ReaderLinks();
  // An index outside the links, -1 included, follows nothing.
  if (index < 0 || index >= static_cast<int>(links.size())) return false;
  ReaderFollowLink(links[static_cast<size_t>(index)].link);
  return true;
}

QRect TRichTextHolder::LinkRect(int index) const {
  TVelRichText* v = ReaderView();
  const std::vector<TRichLinkSpan> links = ReaderLinks();
  if (!v || index < 0 || index >= static_cast<int>(links.size())) return {};
  const TRichLinkSpan& l = links[static_cast<size_t>(index)];
  const QRect box = ReaderTextRect();
  // The range is laid out from the text box's corner, so it is moved by that corner and then cut
  // to the box; a link scrolled out of the box gives an empty rectangle.
  return v->RangeRect(l.start, l.length).translated(box.topLeft()).toAlignedRect().intersected(box);
}

void TRichTextHolder::SetLinkFocus(TVellionObj& self, int index) {
  // -1 clears the link focus with no notice to the reader; the focus ring is updated in both
  // cases.
  focusLink_ = index;
  if (index >= 0) {
    const std::vector<TRichLinkSpan> links = ReaderLinks();
    if (TVelRichText* v = ReaderView(); v && index < static_cast<int>(links.size())) {
      v->ShowPosition(links[static_cast<size_t>(index)].start);
      self.update();
    }
    NotifyReaderLinkFocus(&self, index);
  }
  UpdateFocusRing();
}

bool TRichTextHolder::StepLinkFocus(TVellionObj& self, bool backward) {
  const int n = static_cast<int>(ReaderLinks().size());
  // With no links, or no link focused, Tab leaves the object at once.
  if (n == 0 || focusLink_ < 0) return false;
  const int next = focusLink_ + (backward ? -1 : 1);
  // Example: with 3 links and link 2 focused, a forward step gives 3, which is past the end, so
  // the focus is cleared and false lets Tab move on.
  if (next < 0 || next >= n) {
    // Leaving the object: the next Tab into it starts again.
    focusLink_ = -1;
    return false;
  }
  SetLinkFocus(self, next);
  return true;
}

void TRichTextHolder::EnterLinkFocus(TVellionObj& self, bool backward) {
  const int n = static_cast<int>(ReaderLinks().size());
  // Shift+Tab enters at the last link, Tab at the first; an object without links gets -1.
  SetLinkFocus(self, n == 0 ? -1 : backward ? n - 1 : 0);
}

bool TRichTextHolder::ActivateFocusedLink() { return focusLink_ >= 0 && ActivateLink(focusLink_); }

QRect TRichTextHolder::LinkFocusRect(const TVellionObj& self) const {
  // The ring shows the focused link, or the whole object when no link is focused or that link lies
  // out of the box.
  if (focusLink_ >= 0) {
    const QRect r = LinkRect(focusLink_);
    if (!r.isEmpty()) return r;
  }
  return self.rect();
}

bool RichLinkUnder(const TVelRichText& view, const QRect& textRect, QPoint at, TRichLink* link) {
  if (!textRect.contains(at)) return false;
  // The point is made relative to the text box: at (20,10) with the box's corner at (7,2), the
  // view is asked about (13,8).
  TRichLink l = view.LinkAt(QPointF(at - textRect.topLeft()));
  if (!l.valid()) return false;
  if (link) *link = l;
  return true;
}

void WatchRichTextFields(TVellionObj& obj, const TVelRichText& view) {
  // An indexed reference shows another element when its index changes:
  // watch the element it shows now as well.
  for (const QString& name : view.FieldNames()) {
    AnsiString n = QStringToAnsi(name);
    obj.WatchVariablesIn(n);
    // A '[' after the first character marks an indexed reference such as [a[i]]; the element it
    // names now is watched too.
    if (n.find('[', 1) != AnsiString::npos) obj.WatchVariable(ResolveVarName(n));
  }
}

bool RichTextShowsVariable(const TVelRichText& view, const AnsiString& bracketName) {
  QString upper = AnsiToQString(bracketName);
  for (const QString& name : view.FieldNames()) {
    // A direct use: the field's name holds the bracketed name.
    if (name.contains(upper)) return true;
    AnsiString n = QStringToAnsi(name);
    if (n.find('[', 1) != AnsiString::npos) {
      AnsiString shown = AnsiUpper(ResolveVarName(n));
      // The resolved name is put in brackets, unless it already starts with one, so it compares
      // with bracketName.
      if (!shown.empty() && shown.front() != '[') shown = "[" + shown + "]";
      if (shown == bracketName) return true;
    }
  }
  return false;
}

void TVellionText::OnStart(const TObjectStart&) {
  // Nothing is built while the page is not shown; LoadView builds the fields when it is.
  if (!view_) return;
  view_->BuildMergeFields();
  view_->RefreshFields();
  WatchFields();
  update();
}

void TVellionText::OnPageEnter() {
  LoadView();
  // Its links make it a tab stop only now that they are read.
  UpdateKeyboardStop();
}

void TVellionText::OnPageLeave() {
  TVellionDragObj::OnPageLeave();
  // The scroll offset is kept before the view is dropped; overLink_ is reset so the next move sets
  // the cursor afresh.
  if (view_) savedScroll_ = view_->ScrollY();
  view_.reset();
  overLink_ = false;
}

void TVellionText::OnVarChanged(const AnsiString& bracketName, const AnsiString& value) {
  TVellionDragObj::OnVarChanged(bracketName, value);
  // Only a variable that a field shows refreshes the text; the fields are watched again, as an
  // index change may now name another element.
  if (!view_ || !FieldShows(bracketName)) return;
  view_->RefreshFields();
  WatchFields();
  update();
  NotifyReaderTextChanged(this);
}

void TVellionText::ChangeFont(int mode) {
  if (!view_) {
    // Mode 0 is remembered as 1, so any nonzero value means a font change is pending.
    pendingFontMode_ = mode == 0 ? 1 : mode;
    return;
  }
  view_->ApplyFontToAll(ObjectFont(), mode == 2);
  // The changed story is written back to Txt, so the new font outlives the view when the page is
  // left.
  Txt = view_->SaveRtf();
  LoadView();
}

void TVellionText::ReloadText() {
  WatchVariablesIn(Txt);
  if (view_)
    LoadView();
  else
    update();
}

void TVellionText::DrawShape(QPainter& p) {
  TVellionDragObj::DrawShape(p);
  if (!view_) return;
  view_->Paint(p, TextRect());
}

void TVellionText::resizeEvent(QResizeEvent* e) {
  TVellionDragObj::resizeEvent(e);
  if (!view_) return;
  QRect tr = TextRect();
  view_->SetBox(QSizeF(tr.width(), tr.height()), WordWrap);
}

void TVellionText::FollowLink(const TRichLink& link) {
  // The link's text is published even when the link has no target.
  SetVariable("[HyperlinkClickedText]", QStringToAnsi(link.text));
  if (link.target.isEmpty()) return;
  // The text object runs every target as an action (no bookmark jumps).
  RunObjectAction(LinkActionText(link.target), evLinkClicked, 0);
}

void TVellionText::mousePressEvent(QMouseEvent* e) {
  // A left press on a link is taken here and kept from the drag object, so it cannot start a drag.
  if (e->button() == Qt::LeftButton && LinkUnder(e->position().toPoint())) {
    pressedOnLink_ = true;
    e->accept();
    return;
  }
  pressedOnLink_ = false;
  TVellionDragObj::mousePressEvent(e);
}

void TVellionText::mouseMoveEvent(QMouseEvent* e) {
  bool over = LinkUnder(e->position().toPoint());
  // The cursor changes only when the pointer crosses a link's edge, not on every move.
  if (over != overLink_) {
    overLink_ = over;
    if (over) setCursor(ObjectCursor(1));
    else ApplyCursor();
  }
  if (pressedOnLink_) {
    e->accept();
    return;
  }
  TVellionDragObj::mouseMoveEvent(e);
}

void TVellionText::mouseReleaseEvent(QMouseEvent* e) {
  if (pressedOnLink_ && e->button() == Qt::LeftButton) {
    pressedOnLink_ = false;
    TRichLink link;
    // The link under the release point is followed, and only while the object is enabled; a
    // release off any link follows nothing.
    if (EnabledState && LinkUnder(e->position().toPoint(), &link)) FollowLink(link);
    e->accept();
    return;
  }
  TVellionDragObj::mouseReleaseEvent(e);
}

void TVellionText::wheelEvent(QWheelEvent* e) {
  // Text taller than its box can be read by turning the wheel over it.
  if (!view_ || view_->MaxScrollY() == 0) return TVellionDragObj::wheelEvent(e);
  int steps = e->angleDelta().y() / 120;
  // One wheel notch is 120; a smaller delta still counts as one step its way, e.g. 240 scrolls 6
  // lines up and 40 scrolls 3.
  if (steps == 0) steps = e->angleDelta().y() > 0 ? 1 : e->angleDelta().y() < 0 ? -1 : 0;
  if (view_->ScrollLines(-3 * steps)) update();
  e->accept();
}

VL_OBJECT_CLASS(TVellionText);

}  // namespace vl
