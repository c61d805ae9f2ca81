// Articles and linked articles: text files shown in boxes while their page
// is shown.
#include "objects/ObjArticle.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <map>

#include "actions/Vars.h"
#include "objects/ObjText.h"
#include "objects/ObjAccessible.h"
#include "objects/PageObjects.h"
#include "platform/WinPath.h"
#include "richtext/ArticleText.h"
#include "runtime/MachineFiles.h"
#include "runtime/Package.h"

namespace vl {

namespace {

// Files larger than this are not shown as articles.
constexpr qint64 kMaxArticleFileBytes = qint64{64} << 20;

// The re-flow message a linked article posts to the first of its chain.
constexpr QEvent::Type kReflowEvent = static_cast<QEvent::Type>(QEvent::User + 211);

// This is a case-insensitive ".TXT" suffix test; a name shorter than 4 characters never matches.
bool HasTxtExtension(const AnsiString& name) {
  return name.size() >= 4 && SameTextInvariant(std::string_view(name).substr(name.size() - 4), ".TXT");
}

// Which page each linked article lies on, and whether the chains are built.
std::map<const TVellionLinkedArticle*, int>& LinkedPages() {
  // The map is a function-local static keyed by pointer. BuildChains fills it, and any member's
  // destructor clears it.
  static std::map<const TVellionLinkedArticle*, int> pages;
  return pages;
}
// This flag is shared by all linked articles. The destructor resets it so the next BuildChains
// rebuilds the chains.
bool chainsBuilt = false;

}  // namespace

// ---------------------------------------------------------------------------
// TBaseArticle

TBaseArticle::TBaseArticle(QWidget* owner, int objType) : TRichTextObj(owner, objType) {
  // Mouse tracking makes mouseMoveEvent arrive without a button held, so the cursor can change
  // over links.
  setMouseTracking(true);
}

TBaseArticle::~TBaseArticle() = default;

bool TBaseArticle::ApplyKey(const TObjectKey& key, const TObjectReadContext& ctx) {
  switch (key.id) {
    case TPubKey::FileName: TextFile = AnsiString(key.raw); return true;
    case TPubKey::WordWrap: WordWrap = key.flag; return true;
    case TPubKey::AllowCopy: AllowCopy = key.flag; return true;
    case TPubKey::OverrideFont: OverrideFont = key.flag; return true;
    case TPubKey::Text: Txt = TextValue(key); return true;
    default: return TVellionObj::ApplyKey(key, ctx);
  }
}

void TBaseArticle::Loaded() {
  // A file name with brackets depends on variables; watching them lets OnVarChanged reload the
  // article.
  if (TextFile.find('[') != AnsiString::npos) WatchVariablesIn(TextFile);
}

QRect TBaseArticle::TextRect() const {
  // A negative line width counts as none.
  int lw = LineWidth() > 0 ? LineWidth() : 0;
  QRect r = rect().adjusted(lw, lw, -lw, -lw);
  // Asked while the page is being entered, before it shows: a bar counts
  // once it is meant to show, not only once it is on the screen.
  if (vbar_ && !vbar_->isHidden()) r.setRight(r.right() - vbar_->width());
  if (hbar_ && !hbar_->isHidden()) r.setBottom(r.bottom() - hbar_->height());
  return r;
}

bool TBaseArticle::ReadArticleFile(AnsiString& text) const {
  return ReadArticleFileNamed(ResolvedFile(), WordWrap, text);
}

bool TBaseArticle::ReadArticleFileNamed(const AnsiString& name, bool wordWrap, AnsiString& text) {
  if (name.empty()) return false;
  std::string data;
  // The package is tried first; any nonzero result falls back to the file on disk.
  if (ThePackage().LoadEntryToMemory(name, data) != 0) {
    // A file on disk is named the Windows way and goes through the path
    // layer, which also keeps a publication in safe mode inside its folders.
    const std::string path = HostFilePath(name);
    if (path.empty()) return false;
    if (MachineFiles().ReadWhole(path, data, kMaxArticleFileBytes) != 0) return false;
  }
  // .TXT files go through ConvertArticleText with the word-wrap setting; any other file is kept as
  // its raw bytes.
  text = HasTxtExtension(name) ? ConvertArticleText(data, wordWrap) : std::move(data);
  return true;
}

void TBaseArticle::SetupView(TVelRichText& v) const {
  v.SetDefaultFont(ObjectFont());
  v.SetLinkColor(DisplayColor(Globals().linkColor));
  // Merge fields show variable values, expanded each time the view asks for them.
  v.SetFieldText([](const QString& name) { return AnsiToQString(ExpandVariables(QStringToAnsi(name))); });
  v.SetLeftOffset(4);
}

void TBaseArticle::CreateView() {
  // An existing view is kept, but SetupView runs again each time so font and link colour stay
  // current.
  if (!view_) view_ = std::make_unique<TVelRichText>();
  SetupView(*view_);
  if (HasScrollBars()) {
    // The bars are made once as children of this object; DestroyView deletes them.
    if (!vbar_) {
      vbar_ = new QScrollBar(Qt::Vertical, this);
      QObject::connect(vbar_, &QScrollBar::valueChanged, this, [this](int v) {
        // SyncScrollBars' setValue also emits valueChanged; comparing with the view's position
        // keeps that from scrolling again.
        if (view_ && view_->ScrollY() != v) {
          view_->ScrollTo(view_->ScrollX(), v);
          update();
        }
      });
    }
    if (!hbar_) {
      hbar_ = new QScrollBar(Qt::Horizontal, this);
      QObject::connect(hbar_, &QScrollBar::valueChanged, this, [this](int v) {
        if (view_ && view_->ScrollX() != v) {
          view_->ScrollTo(v, view_->ScrollY());
          update();
        }
      });
    }
  }
}

void TBaseArticle::DestroyView() {
  view_.reset();
  delete vbar_;
  delete hbar_;
  vbar_ = hbar_ = nullptr;
  overLink_ = false;
  selAnchor_ = -1;
}

void TBaseArticle::LayoutView() {
  if (!view_) return;
  int lw = LineWidth() > 0 ? LineWidth() : 0;
  QRect inner = rect().adjusted(lw, lw, -lw, -lw);
  // Both bars are hidden first so the first SetBox measures the full inner box; a bar shows only
  // when the text overflows it.
  if (vbar_) vbar_->hide();
  if (hbar_) hbar_->hide();
  view_->SetBox(QSizeF(inner.width(), inner.height()), WordWrap);
  if (vbar_ && view_->MaxScrollY() > 0) {
    int w = vbar_->sizeHint().width();
    vbar_->setGeometry(inner.right() - w + 1, inner.top(), w, inner.height());
    vbar_->show();
  }
  // A horizontal bar appears only without word wrap, and it is shortened by the width of a shown
  // vertical bar.
  if (hbar_ && !WordWrap && view_->MaxScrollX() > 0) {
    int h = hbar_->sizeHint().height();
    hbar_->setGeometry(inner.left(), inner.bottom() - h + 1, inner.width() - (vbar_ && !vbar_->isHidden() ? vbar_->width() : 0), h);
    hbar_->show();
  }
  // The second SetBox lays text out in the area left beside the bars: an inner box 200 wide with a
  // 16-wide bar gives 184.
  QRect tr = TextRect();
  view_->SetBox(QSizeF(tr.width(), tr.height()), WordWrap);
  SyncScrollBars();
  update();
}

void TBaseArticle::SyncScrollBars() {
  if (!view_) return;
  if (vbar_) {
    vbar_->setRange(0, view_->MaxScrollY());
    // The page step is the visible height; the minimum of 1 covers a box with no height.
    vbar_->setPageStep(std::max(1, TextRect().height()));
    vbar_->setSingleStep(16);
    vbar_->setValue(view_->ScrollY());
  }
  if (hbar_) {
    hbar_->setRange(0, view_->MaxScrollX());
    hbar_->setPageStep(std::max(1, TextRect().width()));
    hbar_->setValue(view_->ScrollX());
  }
}

void TBaseArticle::DrawShape(QPainter& p) {
  TVellionObj::DrawShape(p);
  // The background and border are drawn first, and the text over them inside TextRect.
  if (view_) view_->Paint(p, TextRect());
}

void TBaseArticle::resizeEvent(QResizeEvent* e) {
  TVellionObj::resizeEvent(e);
  LayoutView();
}

bool TBaseArticle::JumpTo(const QString& bookmark) {
  if (!view_) return false;
  // A negative position means the bookmark is not in the text; nothing scrolls.
  int pos = view_->BookmarkPosition(bookmark);
  if (pos < 0) return false;
  view_->ScrollToPosition(pos);
  SyncScrollBars();
  update();
  return true;
}

void TBaseArticle::ShowMatch(int start, int length) {
  ShowRichMatch(view_.get(), start, length);
  SyncScrollBars();
  update();
}

std::unique_ptr<TVelRichText> TBaseArticle::StoryForSearch() const {
  auto story = std::make_unique<TVelRichText>();
  SetupView(*story);
  // The text is read fresh from the file rather than from a view, so pages that are not shown can
  // be searched.
  if (AnsiString text; SearchedText(text)) story->LoadText(text);
  story->BuildMergeFields();
  return story;
}

// Without a file name there is nothing to search.
bool TBaseArticle::SearchedText(AnsiString& text) const { return !TextFile.empty() && ReadArticleFile(text); }

bool TVellionLinkedArticle::SearchedText(AnsiString& text) const {
  // The chain is flowed on first need, a search being one.
  text = const_cast<TVellionLinkedArticle*>(this)->FlowedText();
  return true;
}

void TBaseArticle::FollowLink(const TRichLink& link) {
  // The variable is set even for a link with no target.
  SetVariable("[HyperlinkClickedText]", QStringToAnsi(link.text));
  if (link.target.isEmpty()) return;
  // A target starting with ':' jumps to a bookmark in this article: ":intro" looks for "intro".
  if (link.target.startsWith(':')) {
    JumpTo(link.target.mid(1));
    return;
  }
  RunObjectAction(LinkActionText(link.target), evLinkClicked, 0);
}

void TBaseArticle::mousePressEvent(QMouseEvent* e) {
  QPoint at = e->position().toPoint();
  // A press on a link is only remembered; the link is followed at release.
  if (e->button() == Qt::LeftButton && LinkUnder(at)) {
    pressedOnLink_ = true;
    e->accept();
    return;
  }
  pressedOnLink_ = false;
  if (e->button() == Qt::LeftButton && AllowCopy && view_) {
    // The selection anchor is a text position measured from TextRect's top-left; any old selection
    // is cleared.
    selAnchor_ = view_->PositionAt(QPointF(at - TextRect().topLeft()));
    view_->Select(-1, 0);
    update();
  }
  TVellionObj::mousePressEvent(e);
}

void TBaseArticle::mouseMoveEvent(QMouseEvent* e) {
  QPoint at = e->position().toPoint();
  bool over = LinkUnder(at);
  // The cursor changes only when the over-link state flips.
  if (over != overLink_) {
    overLink_ = over;
    if (over) setCursor(ObjectCursor(1));
    else setCursor(AllowCopy ? QCursor(Qt::IBeamCursor) : ObjectCursor(CursorSlot()));
  }
  if (AllowCopy && view_ && selAnchor_ >= 0 && (e->buttons() & Qt::LeftButton)) {
    int pos = view_->PositionAt(QPointF(at - TextRect().topLeft()));
    if (pos >= 0) {
      // With the anchor at 10 and a drag back to 4, the selection starts at 4 with length 6.
      view_->Select(std::min(pos, selAnchor_), std::abs(pos - selAnchor_));
      update();
    }
  }
  TVellionObj::mouseMoveEvent(e);
}

void TBaseArticle::mouseReleaseEvent(QMouseEvent* e) {
  // A release always ends a drag selection.
  selAnchor_ = -1;
  if (pressedOnLink_ && e->button() == Qt::LeftButton) {
    pressedOnLink_ = false;
    TRichLink link;
    // A disabled object follows no link. The release must also be over a link, which may differ
    // from the one pressed.
    if (EnabledState && LinkUnder(e->position().toPoint(), &link)) FollowLink(link);
    e->accept();
    return;
  }
  TVellionObj::mouseReleaseEvent(e);
}

bool TBaseArticle::ScrollBy(int lines) {
  // When the view cannot move, nothing is repainted and false tells the caller so.
  if (!view_ || !view_->ScrollLines(lines)) return false;
  SyncScrollBars();
  update();
  return true;
}

void TBaseArticle::wheelEvent(QWheelEvent* e) {
  // Without a view or anything to scroll, the wheel goes to the base object.
  if (!view_ || view_->MaxScrollY() == 0) return TVellionObj::wheelEvent(e);
  // One notch is 120 units and scrolls 3 lines, with a backward wheel moving forward: -240 gives
  // steps -2 and ScrollBy(6). Smaller deltas count as one notch in their direction.
  int steps = e->angleDelta().y() / 120;
  if (steps == 0) steps = e->angleDelta().y() > 0 ? 1 : e->angleDelta().y() < 0 ? -1 : 0;
  ScrollBy(-3 * steps);
  e->accept();
}

void TBaseArticle::keyPressEvent(QKeyEvent* e) {
  if (!view_) return TVellionObj::keyPressEvent(e);
  bool shift = e->modifiers() & Qt::ShiftModifier;
  if (e->key() == Qt::Key_Down && !shift) {
    ScrollBy(1);
  } else if (e->key() == Qt::Key_Up && !shift) {
    ScrollBy(-1);
  } else if (e->key() == Qt::Key_PageDown || e->key() == Qt::Key_PageUp) {
    // A page moves the visible height less 16 pixels, so one strip stays in view: a 300-high box
    // moves 284.
    int y = view_->ScrollY() + (e->key() == Qt::Key_PageDown ? 1 : -1) * std::max(1, TextRect().height() - 16);
    view_->ScrollTo(view_->ScrollX(), y);
    SyncScrollBars();
    update();
  } else if (AllowCopy && e->matches(QKeySequence::Copy)) {
    QString sel = view_->SelectedText();
    if (!sel.isEmpty()) QApplication::clipboard()->setText(sel);
  } else if (AllowCopy && e->matches(QKeySequence::SelectAll)) {
    view_->SelectAll();
    update();
  } else {
    // Other keys go to the base object and are not accepted here.
    return TVellionObj::keyPressEvent(e);
  }
  e->accept();
}

// ---------------------------------------------------------------------------
// TVellionArticle

TVellionArticle::TVellionArticle(QWidget* owner, int objType) : TBaseArticle(owner, objType) {}

bool TVellionArticle::ApplyKey(const TObjectKey& key, const TObjectReadContext& ctx) {
  if (key.id == TPubKey::ScrollBar) {
    ScrollBars = key.flag;
    return true;
  }
  return TBaseArticle::ApplyKey(key, ctx);
}

void TVellionArticle::OnStart(const TObjectStart&) {
  // Only an article with scroll bars and a parent takes focus, and only by click.
  bool stop = ScrollBars && TVellionObj::parentWidget() != nullptr;
  setFocusPolicy(stop ? Qt::ClickFocus : Qt::NoFocus);
  if (!view_) return;
  // Merge fields are built and refreshed at start only when a view exists.
  view_->BuildMergeFields();
  view_->RefreshFields();
  WatchFields();
  update();
}

void TVellionArticle::LoadFile() {
  TVelRichText& v = *view_;
  AnsiString text;
  if (!TextFile.empty() && ReadArticleFile(text)) {
    v.LoadText(text);
  } else {
    v.Clear();
  }
  // The override font is applied over whatever fonts the loaded text carries.
  if (OverrideFont) v.ApplyFontToAll(ObjectFont(), false);
  v.SetDefaultColor(DisplayColor(FontColor));
  v.BuildMergeFields();
  WatchFields();
  LayoutView();
  // This restores the scroll position saved at page leave, or 0 after Reload(true).
  view_->ScrollTo(0, savedScroll_);
  SyncScrollBars();
  update();
}

void TVellionArticle::Reload(bool toStart) {
  // The reset happens even without a view, so the next page enter starts at the top.
  if (toStart) savedScroll_ = 0;
  if (!view_) return;
  LoadFile();
}

void TVellionArticle::OnPageEnter() {
  CreateView();
  LoadFile();
  UpdateKeyboardStop();
}

void TVellionArticle::OnPageLeave() {
  // The scroll position is saved so that a return to the page shows the same place.
  if (view_) savedScroll_ = view_->ScrollY();
  DestroyView();
}

void TVellionArticle::OnVarChanged(const AnsiString& bracketName, const AnsiString& value) {
  TBaseArticle::OnVarChanged(bracketName, value);
  // A file name that depends on the changed variable names a new file, which is read from the top.
  if (TextFile.find('[') != AnsiString::npos && TextUsesVariable(TextFile, bracketName)) {
    Reload(true);
    return;
  }
  // Only fields that show this variable are refreshed, and the reader is told the text changed.
  if (!view_ || !FieldShows(bracketName)) return;
  view_->RefreshFields();
  WatchFields();
  SyncScrollBars();
  update();
  NotifyReaderTextChanged(this);
}

// ---------------------------------------------------------------------------
// TVellionLinkedArticle

TVellionLinkedArticle::TVellionLinkedArticle(QWidget* owner, int objType) : TBaseArticle(owner, objType) {}

TVellionLinkedArticle::~TVellionLinkedArticle() {
  // The chains are built again the next time they are needed.
  if (LinkedPages().count(this)) {
    // Every member's links are reset, so no article keeps a pointer to the one being destroyed.
    for (auto& [member, page] : LinkedPages()) {
      auto* m = const_cast<TVellionLinkedArticle*>(member);
      m->LinkPrev = m->LinkNext = nullptr;
    }
    LinkedPages().clear();
    chainsBuilt = false;
  }
}

void TVellionLinkedArticle::BuildChains() {
  if (chainsBuilt) return;
  chainsBuilt = true;
  LinkedPages().clear();
  // This holds the last member seen for each file name, so articles sharing a file chain in page
  // order, then object order.
  std::map<AnsiString, TVellionLinkedArticle*> last;
  auto& objects = TheObjects();
  for (int page = 0; page < objects.PageCount(); ++page) {
    for (TVellionObj* o : objects.AllObjects(page)) {
      // Only linked articles chain (this class's own members: a cast).
      auto* a = dynamic_cast<TVellionLinkedArticle*>(o);
      if (!a) continue;
      LinkedPages()[a] = page;
      a->LinkPrev = a->LinkNext = nullptr;
      // Names are compared in upper case: "Story.txt" and "STORY.TXT" join the same chain.
      AnsiString key = AnsiUpper(a->TextFile);
      auto it = last.find(key);
      if (it != last.end()) {
        it->second->LinkNext = a;
        a->LinkPrev = it->second;
      }
      last[key] = a;
    }
  }
  // Chains whose first article holds no text yet are flowed when first
  // needed: laying out stories of pages not shown would only slow the start.
  for (auto& [member, page] : LinkedPages()) {
    auto* m = const_cast<TVellionLinkedArticle*>(member);
    if (!m->LinkPrev && m->Txt.empty() && !m->TextFile.empty()) m->flowPending_ = true;
  }
}

TVellionLinkedArticle* TVellionLinkedArticle::First() {
  TVellionLinkedArticle* a = this;
  // The walk stops after 100000 steps even if links go on.
  for (int guard = 0; a->LinkPrev && guard < 100000; ++guard) a = a->LinkPrev;
  return a;
}

void TVellionLinkedArticle::FlowChain() {
  // Only the first member flows; any other member forwards the call to it.
  if (LinkPrev) return First()->FlowChain();
  // flowing_ stops re-entry while a flow is under way.
  if (flowing_) return;
  flowing_ = true;
  flowPending_ = false;
  // fieldsState_ is 2 while flowing, then 0 when the story has merge fields and 1 when it has
  // none; OnVarChanged ignores variables when it is 1.
  fieldsState_ = 2;
  auto story = std::make_unique<TVelRichText>();
  SetupView(*story);
  AnsiString text;
  if (ReadArticleFile(text)) story->LoadText(text);
  int fields = story->BuildMergeFields();
  if (OverrideFont) story->ApplyFontToAll(ObjectFont(), false);
  fieldsState_ = fields > 0 ? 0 : 1;
  // Each member takes the part of the story that fits its inner box, and the rest passes on. Once
  // `story` is null, each later member's Txt is cleared.
  for (TVellionLinkedArticle* m = this; m; m = m->LinkNext) {
    if (!story) {
      m->Txt.clear();
    } else {
      int lw = m->LineWidth() > 0 ? m->LineWidth() : 0;
      QRect box = m->rect().adjusted(lw, lw, -lw, -lw);
      story->SetBox(QSizeF(box.width(), box.height()), m->WordWrap);
      std::unique_ptr<TVelRichText> rest = story->SplitAtBox();
      m->Txt = story->SaveRtf();
      story = std::move(rest);
    }
    // Members shown now display their new part at once.
    if (m->view_) m->ShowTxt();
  }
  flowing_ = false;
}

void TVellionLinkedArticle::EnsureFlowed() {
  BuildChains();
  TVellionLinkedArticle* first = First();
  // This flows only when BuildChains marked the chain as pending.
  if (first->flowPending_) first->FlowChain();
}

const AnsiString& TVellionLinkedArticle::FlowedText() {
  EnsureFlowed();
  return Txt;
}

void TVellionLinkedArticle::ShowTxt() {
  if (!view_) CreateView();
  // Txt holds this member's part of the story as saved by the flow.
  view_->LoadText(Txt);
  view_->SetDefaultColor(DisplayColor(FontColor));
  view_->BuildMergeFields();
  WatchFields();
  LayoutView();
  update();
}

void TVellionLinkedArticle::RequestReflow() {
  TVellionLinkedArticle* first = First();
  // Requests are counted so that a burst flows only once: three resizes post three events, and
  // only the third reaches zero and flows.
  ++first->pendingReflows_;
  QCoreApplication::postEvent(first, new QEvent(kReflowEvent));
}

bool TVellionLinkedArticle::event(QEvent* e) {
  if (e->type() == kReflowEvent) {
    // These events arrive at the first member, which owns the count.
    if (pendingReflows_ > 0 && --pendingReflows_ == 0) FlowChain();
    return true;
  }
  return TBaseArticle::event(e);
}

void TVellionLinkedArticle::resizeEvent(QResizeEvent* e) {
  TBaseArticle::resizeEvent(e);
  // No reflow happens while the publication is being read or before the chains exist.
  if (chainsBuilt && !Reading()) RequestReflow();
}

void TVellionLinkedArticle::OnStart(const TObjectStart&) {
  BuildChains();
  // Tab stops are the plain article's: a linked article shows no scroll bars.
}

void TVellionLinkedArticle::OnPageEnter() {
  // The chain flows before showing, so Txt holds this member's part.
  EnsureFlowed();
  shown_ = true;
  CreateView();
  ShowTxt();
  UpdateKeyboardStop();
}

void TVellionLinkedArticle::OnPageLeave() {
  shown_ = false;
  // The view's text, with its current field values, is kept in Txt for the next enter or flow.
  if (view_) Txt = view_->SaveRtf();
  DestroyView();
}

void TVellionLinkedArticle::OnRelayout() { RequestReflow(); }

void TVellionLinkedArticle::OnVarChanged(const AnsiString& bracketName, const AnsiString& value) {
  TBaseArticle::OnVarChanged(bracketName, value);
  if (TextFile.find('[') != AnsiString::npos && TextUsesVariable(TextFile, bracketName)) {
    FlowChain();
    return;
  }
  // A chain not flowed yet shows every value when it flows.
  if (First()->fieldsState_ == 1 || First()->flowPending_) return;
  if (!view_ || !FieldShows(bracketName)) {
    // Fields on members not shown refresh when the chain flows again.
    if (!view_ && TextUsesVariable(Txt, bracketName)) RequestReflow();
    return;
  }
  QString before = view_->PlainText();
  view_->RefreshFields();
  WatchFields();
  // Text of the same length is taken to fit as before; a change such as "9" to "10" reflows the
  // chain.
  if (view_->PlainText().size() == before.size()) {
    update();
  } else {
    RequestReflow();  // the text no longer fits as it did
  }
}

bool TVellionLinkedArticle::JumpTo(const QString& bookmark) {
  EnsureFlowed();
  // Shown members are searched through their view; the others are probed by loading their saved
  // Txt.
  for (TVellionLinkedArticle* m = First(); m; m = m->LinkNext) {
    if (m->view_) {
      if (m->TBaseArticle::JumpTo(bookmark)) return true;
      continue;
    }
    TVelRichText probe;
    probe.LoadText(m->Txt);
    if (probe.BookmarkPosition(bookmark) < 0) continue;
    auto it = LinkedPages().find(m);
    // goToPage, when set, switches to the member's page, whose enter creates its view.
    if (it != LinkedPages().end() && TheObjects().goToPage) TheObjects().goToPage(it->second);
    // Shown now, the member scrolls to the bookmark like any article.
    if (m->view_) m->TBaseArticle::JumpTo(bookmark);
    return true;
  }
  return false;
}

bool TBaseArticle::CommandInfo(int word, AnsiString& out) const {
  switch (word) {
    // Word 7 gives the file name and word 8 the selected text, empty without a view; any other
    // word returns false.
    case 7: out = TextFile; return true;
    case 8: out = view_ ? QStringToAnsi(view_->SelectedText()) : AnsiString(); return true;
    default: return false;
  }
}

bool TVellionArticle::CommandSetFileName(const AnsiString& file) {
  // The new name is watched for variables and read from the top.
  TextFile = file;
  WatchVariablesIn(file);
  Reload(true);
  return true;
}

bool TVellionLinkedArticle::CommandSetFileName(const AnsiString& file) {
  // The same name changes nothing.
  if (TextFile == file) return true;
  TVellionLinkedArticle* first = First();
  int guard = 0;
  // Every member of the chain takes the new name; then the chain flows once from its first member.
  for (TVellionLinkedArticle* m = first; m && guard < 100000; m = m->LinkNext, ++guard) {
    m->TextFile = file;
    m->WatchVariablesIn(file);
  }
  first->FlowChain();
  return true;
}

VL_OBJECT_CLASS(TVellionArticle);
VL_OBJECT_CLASS(TVellionLinkedArticle);

}  // namespace vl
