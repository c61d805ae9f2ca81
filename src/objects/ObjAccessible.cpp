// The accessible interfaces of page objects, their links and the inner
// combo box, and the factory that hands them to Qt.
#include "objects/ObjAccessible.h"

#include <QAccessible>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QPointer>
#include <QWindow>
#include <algorithm>
#include <vector>

#include "actions/Vars.h"
#include "objects/FocusRing.h"
#include "objects/InputObj.h"
#include "objects/ObjArticle.h"
#include "objects/ObjButtons.h"
#include "objects/ObjLists.h"
#include "objects/ObjText.h"
#include "objects/ObjTrackBar.h"
#include "objects/VellionObj.h"

namespace vl {
namespace {

// Dynamic property MarkObjectHolder sets on a page layer; Factory reads it to hand out a
// THolderAccessible.
const char kHolderProperty[] = "vlObjectHolder";
// Dynamic property MarkReaderWindow sets on a player window; Factory reads it to hand out a
// TWindowAccessible.
const char kWindowProperty[] = "vlReaderWindow";

using TKind = TObjectReaderKind;

// The kind of the object's type (the Reader column of its row); pictures,
// animators and plain shapes are heard only when there is something to hear.
TKind KindOf(const TVellionObj& o) {
  // A type without a row is heard as Other.
  const TObjectTypeRow* row = ObjectTypeRow(o.ObjType());
  const TKind kind = row ? row->reader : TKind::Other;
  switch (kind) {
    // A picture with neither a hint nor a click action is dropped from the reader's tree.
    case TKind::Image: return o.Hint.empty() && o.ClickAction.empty() ? TKind::Hidden : TKind::Image;
    case TKind::Clickable: return o.ClickAction.empty() ? TKind::Hidden : TKind::Clickable;
    default: return kind;
  }
}

QString Simplified(const QString& s) { return s.simplified(); }

QString HintText(const TVellionObj& o) {
  if (o.Hint.empty()) return {};
  // Variables are expanded only when the hint holds a "[", and the result is simplified so runs of
  // blanks and line breaks read as single spaces.
  const AnsiString h = o.Hint.find('[') != AnsiString::npos ? ExpandVariables(o.Hint) : o.Hint;
  return Simplified(AnsiToQString(h));
}

QString ObjectNameText(const TVellionObj& o) { return AnsiToQString(o.Name()); }

// A caption as shown, less its access-letter marks ("&&" is an "&").
QString CaptionText(const TVellionButton& b) {
  const QString shown = AnsiToQString(b.DisplayedCaption());
  QString out;
  // Each "&" is dropped and the character after it kept, except a second "&", which gives one "&":
  // "Sa&ve && exit" reads "Save & exit", and a final lone "&" vanishes.
  for (qsizetype i = 0; i < shown.size(); ++i) {
    if (shown[i] == QChar('&')) {
      if (i + 1 < shown.size() && shown[i + 1] == QChar('&')) out += QChar('&');
      ++i;
      if (i < shown.size() && shown[i] != QChar('&')) out += shown[i];
      continue;
    }
    out += shown[i];
  }
  return Simplified(out);
}

// The first non-empty text in the given order, or an empty string when all are empty.
QString FirstOf(std::initializer_list<QString> texts) {
  for (const QString& t : texts)
    if (!t.isEmpty()) return t;
  return {};
}

// The child widgets a reader is given, in creation order.
std::vector<QWidget*> ReaderChildren(const QWidget* w) {
  std::vector<QWidget*> out;
  for (QObject* c : w->children()) {
    auto* cw = qobject_cast<QWidget*>(c);
    // Separate windows, the focus ring and objects of the Hidden kind are passed by, so child
    // counts and indices match between the object, holder and window interfaces.
    if (!cw || cw->isWindow() || HiddenFromReader(cw)) continue;
    out.push_back(cw);
  }
  return out;
}

// Runs `f` on `obj` once the reader's call has returned: an action it
// starts may open a dialog, and the reader's request must not wait on it.
template <typename F>
void Later(QWidget* obj, F f) {
  // The guard empties if the object is deleted before the queued call runs, and the call is then
  // skipped.
  QPointer<QWidget> guard(obj);
  QMetaObject::invokeMethod(
      obj, [guard, f]() {
        if (guard) f();
      },
      Qt::QueuedConnection);
}

QRect ToScreen(const QWidget* w, const QRect& r) {
  // An empty rectangle stays a null one rather than being moved to the screen.
  return r.isEmpty() ? QRect() : QRect(w->mapToGlobal(r.topLeft()), r.size());
}

// ---------------------------------------------------------------------------
// A link of a text object or article: no widget of its own, so its
// interface is registered with Qt's cache by the object's interface, which
// keeps one per link.

class TLinkAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  TLinkAccessible(TVellionObj* obj, int index) : obj_(obj), index_(index) {}

  // The index is fixed at creation, so the interface stays valid only while the object's text
  // still has that many links.
  bool isValid() const override { return Holder() && index_ < static_cast<int>(Holder()->ReaderLinks().size()); }
  // A link has no QObject of its own; the cache knows it only by the id its object's interface
  // registered.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return obj_ && obj_->window() ? obj_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  // The link's parent is the interface of the object whose text holds it.
  QAccessibleInterface* parent() const override { return obj_ ? QAccessible::queryAccessibleInterface(obj_) : nullptr; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    const TRichTextHolder* h = Holder();
    if (!h) return {};
    const std::vector<TRichLinkSpan> links = h->ReaderLinks();
    if (index_ >= static_cast<int>(links.size())) return {};
    const TRichLink& l = links[static_cast<size_t>(index_)].link;
    // Only the name is given: the link's visible text, simplified.
    if (t == QAccessible::Name) return Simplified(l.text);
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    const TRichTextHolder* h = Holder();
    return h ? ToScreen(obj_, h->LinkRect(index_)) : QRect();
  }
  QAccessible::Role role() const override { return QAccessible::Link; }
  QAccessible::State state() const override {
    QAccessible::State s;
    const TRichTextHolder* h = Holder();
    // No holder, or the object hidden, marks the link invisible and nothing else.
    if (!h || !obj_->isVisible()) {
      s.invisible = true;
      return s;
    }
    // A link is focusable when its object takes the focus by Tab, and focused only while that
    // object has the focus and this link is its focused link.
    s.focusable = (obj_->focusPolicy() & Qt::TabFocus) != 0;
    s.focused = obj_->hasFocus() && h->FocusedLink() == index_;
    if (LinkRect().isEmpty()) s.offscreen = true;
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType t) override {
    return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name != pressAction() || !obj_ || !obj_->EnabledState) return;
    const int index = index_;
    TVellionObj* obj = obj_;
    // The object and index are copied, and the holder is fetched again when the call runs, since
    // its text may have changed by then.
    Later(obj, [obj, index] {
      if (TRichTextHolder* h = obj->RichText()) h->ActivateLink(index);
    });
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  TRichTextHolder* Holder() const { return obj_ ? obj_->RichText() : nullptr; }
  QRect LinkRect() const { return Holder() ? Holder()->LinkRect(index_) : QRect(); }
  QPointer<TVellionObj> obj_;
  int index_;
};

// A text a reader reads but cannot select or edit: what the text objects,
// the articles and the combo box's current item share.
class TReadOnlyText : public QAccessibleTextInterface {
 public:
  virtual QString Text() const = 0;
  // Nothing can be selected, so the selection is always empty at offset 0.
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int startOffset, int endOffset) const override {
    const QString t = Text();
    // A negative end means the end of the text, and an end before the start gives "": with
    // "Hello", text(2, -1) is "llo" and text(4, 2) is "".
    startOffset = std::clamp(startOffset, 0, static_cast<int>(t.size()));
    endOffset = endOffset < 0 ? static_cast<int>(t.size()) : std::clamp(endOffset, startOffset, static_cast<int>(t.size()));
    return t.mid(startOffset, endOffset - startOffset);
  }
  int characterCount() const override { return static_cast<int>(Text().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  // The whole text is one run without attributes.
  QString attributes(int, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
  }
};

// ---------------------------------------------------------------------------
// The page object.

class TObjAccessible : public QAccessibleWidget, public TReadOnlyText, public QAccessibleValueInterface {
 public:
  explicit TObjAccessible(TVellionObj* o) : QAccessibleWidget(o) {}
  using TReadOnlyText::text;
  // Each link interface this object registered and the cache still holds is deleted here.
  ~TObjAccessible() override {
    // The cache deletes what it still holds when it goes; links of an
    // object that is going are dropped with it.
    for (QAccessible::Id id : linkIds_)
      if (QAccessible::accessibleInterface(id)) QAccessible::deleteAccessibleInterface(id);
  }

  // Factory makes this interface only for page objects, so the widget is always one.
  TVellionObj* Obj() const { return static_cast<TVellionObj*>(widget()); }
  TKind Kind() const { return KindOf(*Obj()); }
  TRichTextHolder* Holder() const { return Obj()->RichText(); }

  QAccessible::Role role() const override {
    switch (Kind()) {
      case TKind::Text: return QAccessible::StaticText;
      case TKind::Article: return QAccessible::Document;
      case TKind::Button:
      case TKind::Clickable: return QAccessible::Button;
      case TKind::CheckBox: return QAccessible::CheckBox;
      case TKind::Radio: return QAccessible::RadioButton;
      case TKind::Slider: return QAccessible::Slider;
      case TKind::Image: return QAccessible::Graphic;
      case TKind::Group: return QAccessible::Grouping;
      default: return QAccessible::Client;
    }
  }

  // An input object gives no name or description: both go to its inner control.
  QString text(QAccessible::Text t) const override {
    const TVellionObj& o = *Obj();
    switch (t) {
      // An input object's name is its inner control's (NameForReader): the
      // object around it stays a silent filler.
      case QAccessible::Name: return Kind() == TKind::Input ? QString() : ReaderName(o);
      case QAccessible::Description: {
        if (Kind() == TKind::Input) return {};
        // The hint, when the name is something else.
        const QString hint = HintText(o);
        // The hint is the description only when it differs from the name, so a reader does not say
        // it twice.
        return hint == ReaderName(o) ? QString() : hint;
      }
      case QAccessible::Value:
        if (const TVellionTrackBar* tb = o.TrackBar()) return QString::number(tb->Value());
        return {};
      case QAccessible::Help:
      case QAccessible::Accelerator: return {};
      default: return QAccessibleWidget::text(t);
    }
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    const TVellionObj& o = *Obj();
    // Only buttons that report themselves checkable carry a checked state.
    if (const TVellionButton* b = o.Button(); b && b->ReaderCheckable()) {
      s.checkable = true;
      s.checked = b->ReaderChecked();
    }
    switch (Kind()) {
      case TKind::Text: s.readOnly = true; break;
      case TKind::Article:
        s.readOnly = true;
        s.multiLine = true;
        break;
      default: break;
    }
    // The object's own visible flag hides it from the reader even when the widget is shown.
    if (!o.VisibleState) s.invisible = true;
    return s;
  }

  void* interface_cast(QAccessible::InterfaceType t) override {
    // The text interface is offered only to objects with rich text, and the value interface only
    // to sliders.
    if (t == QAccessible::TextInterface && Holder()) return static_cast<QAccessibleTextInterface*>(this);
    if (t == QAccessible::ValueInterface && Kind() == TKind::Slider) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  // --- actions: "press" does what a click does.
  bool Pressable() const {
    // Buttons, check boxes, radios and clickable shapes always press; pictures, texts, articles
    // and other objects press only with a click action.
    switch (Kind()) {
      case TKind::Button:
      case TKind::CheckBox:
      case TKind::Radio:
      case TKind::Clickable: return true;
      case TKind::Image:
      case TKind::Text:
      case TKind::Article:
      case TKind::Other: return !Obj()->ClickAction.empty();
      default: return false;
    }
  }
  QStringList actionNames() const override {
    QStringList names;
    // "press" comes first, and only while the object is enabled; the widget's own actions follow.
    if (Pressable() && Obj()->EnabledState) names << pressAction();
    names << QAccessibleWidget::actionNames();
    return names;
  }
  void doAction(const QString& name) override {
    TVellionObj* o = Obj();
    // Any other action goes to the widget's own handling.
    if (name != pressAction()) return QAccessibleWidget::doAction(name);
    if (!Pressable() || !o->EnabledState) return;
    // A button goes down and up as from the keyboard; any other object runs its click action as a
    // click event.
    Later(o, [o] {
      if (TVellionButton* b = o->Button())
        b->PressAndRelease(kKeyboardPressMs);
      else
        o->RunObjectAction(o->ClickAction, evClick, 0);
    });
  }

  // --- children: the links first, then the child widgets a reader is
  // given.
  int LinkCount() const {
    const TRichTextHolder* h = Holder();
    return h ? static_cast<int>(h->ReaderLinks().size()) : 0;
  }
  // Links come first, then the reader's child widgets, and child() and indexOfChild() keep that
  // same order.
  int childCount() const override { return LinkCount() + static_cast<int>(ReaderChildren(widget()).size()); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0) return nullptr;
    const int links = LinkCount();
    if (index < links) return LinkChild(index);
    const std::vector<QWidget*> kids = ReaderChildren(widget());
    index -= links;
    return index < static_cast<int>(kids.size()) ? QAccessible::queryAccessibleInterface(kids[static_cast<size_t>(index)])
                                                 : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* c) const override {
    if (!c) return -1;
    const int links = LinkCount();
    // Only links whose interfaces have already been made can be asked about, so the search stops
    // at the shorter of the two counts.
    for (int i = 0; i < links && i < static_cast<int>(linkIds_.size()); ++i)
      if (QAccessible::accessibleInterface(linkIds_[static_cast<size_t>(i)]) == c) return i;
    const std::vector<QWidget*> kids = ReaderChildren(widget());
    for (size_t i = 0; i < kids.size(); ++i)
      if (kids[i] == c->object()) return links + static_cast<int>(i);
    return -1;
  }
  QAccessibleInterface* LinkChild(int index) const {
    // One interface per link position, made when first asked for.
    while (static_cast<int>(linkIds_.size()) <= index) {
      auto* link = new TLinkAccessible(Obj(), static_cast<int>(linkIds_.size()));
      linkIds_.push_back(QAccessible::registerAccessibleInterface(link));
    }
    return QAccessible::accessibleInterface(linkIds_[static_cast<size_t>(index)]);
  }

  // --- the text of text objects and articles
  QString Text() const override {
    const TRichTextHolder* h = Holder();
    return h ? h->ReaderText() : QString();
  }
  QRect characterRect(int offset) const override {
    const TRichTextHolder* h = Holder();
    TVelRichText* v = h ? h->ReaderView() : nullptr;
    if (!v) return {};
    const QRect box = h->ReaderTextRect();
    // The view measures from the text box's corner, so the box's top-left is added before the
    // rectangle goes to screen coordinates.
    return ToScreen(widget(), v->RangeRect(offset, 1).translated(box.topLeft()).toAlignedRect());
  }
  int offsetAtPoint(const QPoint& point) const override {
    const TRichTextHolder* h = Holder();
    TVelRichText* v = h ? h->ReaderView() : nullptr;
    if (!v) return -1;
    // The reverse of characterRect: screen point to widget, then relative to the text box, then to
    // a text position.
    return v->PositionAt(QPointF(widget()->mapFromGlobal(point) - h->ReaderTextRect().topLeft()));
  }
  void scrollToSubstring(int startIndex, int) override {
    const TRichTextHolder* h = Holder();
    if (TVelRichText* v = h ? h->ReaderView() : nullptr) {
      // The view is scrolled to the position and the object repainted to show it.
      v->ShowPosition(startIndex);
      widget()->update();
    }
  }

  // --- the value of track bars
  QVariant currentValue() const override {
    const TVellionTrackBar* tb = Obj()->TrackBar();
    return tb ? QVariant(tb->Value()) : QVariant();
  }
  void setCurrentValue(const QVariant& value) override {
    TVellionTrackBar* tb = Obj()->TrackBar();
    if (!tb || !tb->EnabledState) return;
    const int v = value.toInt();
    // The value is set later, once the reader's call has returned, and only while the track bar is
    // enabled.
    Later(tb, [tb, v] { tb->SetValue(v); });
  }
  QVariant maximumValue() const override {
    const TVellionTrackBar* tb = Obj()->TrackBar();
    return tb ? QVariant(tb->Maximum()) : QVariant();
  }
  QVariant minimumValue() const override {
    const TVellionTrackBar* tb = Obj()->TrackBar();
    return tb ? QVariant(tb->Minimum()) : QVariant();
  }
  // Track bar values move in whole steps.
  QVariant minimumStepSize() const override { return 1; }

 private:
  // Ids of link interfaces by link position; the destructor deletes those still held.
  mutable std::vector<QAccessible::Id> linkIds_;
};

// A widget holding page objects (a page layer): a panel named as the
// widget is, whose children leave out what a reader is not given.
class THolderAccessible : public QAccessibleWidget {
 public:
  // Holders are panes; their children are the widgets a reader is given.
  explicit THolderAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Pane) {}
  int childCount() const override { return static_cast<int>(ReaderChildren(widget()).size()); }
  QAccessibleInterface* child(int index) const override {
    const std::vector<QWidget*> kids = ReaderChildren(widget());
    return index >= 0 && index < static_cast<int>(kids.size())
               ? QAccessible::queryAccessibleInterface(kids[static_cast<size_t>(index)])
               : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* c) const override {
    if (!c) return -1;
    const std::vector<QWidget*> kids = ReaderChildren(widget());
    for (size_t i = 0; i < kids.size(); ++i)
      if (kids[i] == c->object()) return static_cast<int>(i);
    return -1;
  }
};

// A window of the player showing publication content.
class TWindowAccessible : public THolderAccessible {
 public:
  explicit TWindowAccessible(QWidget* w) : THolderAccessible(w) {}
  QAccessible::Role role() const override { return QAccessible::Window; }
  QString text(QAccessible::Text t) const override {
    // A window's name is its accessible name, or its title when it has none.
    if (t == QAccessible::Name)
      return widget()->accessibleName().isEmpty() ? widget()->windowTitle() : widget()->accessibleName();
    return THolderAccessible::text(t);
  }
};

// The inner combo box of a combo box object. Qt's own gives the current
// item as the name on Linux and leaves the label to label widgets, which
// publications do not have: this one is named by the object's label and
// gives the current item as its value and text.
class TComboAccessible : public QAccessibleWidget, public TReadOnlyText {
 public:
  explicit TComboAccessible(QComboBox* c) : QAccessibleWidget(c, QAccessible::ComboBox) {}
  using TReadOnlyText::text;
  QComboBox* Combo() const { return static_cast<QComboBox*>(widget()); }
  QString Current() const { return Combo()->currentText(); }

  QString text(QAccessible::Text t) const override {
    switch (t) {
      // The name and description come from what NameForReader put on the control: the object's
      // label and hint.
      case QAccessible::Name: return widget()->accessibleName();
      case QAccessible::Description: return widget()->accessibleDescription();
      case QAccessible::Value: return Current();
      default: return QAccessibleWidget::text(t);
    }
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.expandable = true;
    // Expanded while the drop-down list is showing.
    s.expanded = Combo()->view() && Combo()->view()->isVisible();
    s.hasPopup = true;
    return s;
  }
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }
  QStringList actionNames() const override { return {showMenuAction(), pressAction(), setFocusAction()}; }
  void doAction(const QString& name) override {
    QComboBox* c = Combo();
    if (name == showMenuAction() || name == pressAction()) {
      // Both "showMenu" and "press" open the list, later and only while the control is enabled.
      if (c->isEnabled()) Later(c, [c] { c->showPopup(); });
      return;
    }
    QAccessibleWidget::doAction(name);
  }

  // The current item as text.
  QString Text() const override { return Current(); }
};

// Returning null leaves the widget to Qt's own interfaces.
QAccessibleInterface* Factory(const QString&, QObject* object) {
  auto* w = qobject_cast<QWidget*>(object);
  if (!w) return nullptr;
  // The casts here ask what a widget is: a page object, or the inner combo
  // box of one.
  if (auto* o = dynamic_cast<TVellionObj*>(w)) return new TObjAccessible(o);
  // Checked after page objects, so an object is never taken for a holder or window.
  if (w->property(kHolderProperty).toBool()) return new THolderAccessible(w);
  if (w->property(kWindowProperty).toBool()) return new TWindowAccessible(w);
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    const auto* owner = dynamic_cast<const TVellionObj*>(c->parentWidget());
    // Only a combo box directly inside a combo box object gets this interface; any other combo box
    // keeps Qt's.
    if (owner && owner->ObjType() == kObjectTypeComboBox) return new TComboAccessible(c);
  }
  return nullptr;
}

// The text object of `o`'s holder a reader pairs it with (see ReaderLabel).
const TRichTextHolder* LabelObject(const TVellionObj& o) {
  // The holder's visible text objects are searched, keeping the nearest one to the left and the
  // nearest one above.
  const QWidget* holder = o.parentWidget();
  if (!holder) return nullptr;
  const QRect me = o.geometry();
  const TVellionObj* left = nullptr;
  const TVellionObj* above = nullptr;
  int leftGap = 0, aboveGap = 0;
  for (QObject* c : holder->children()) {
    // Objects among the holder's children (the cast asks whether it is one).
    auto* t = dynamic_cast<const TVellionObj*>(c);
    if (!t || t->ObjType() != kObjectTypeText || !t->VisibleState) continue;
    const QRect r = t->geometry();
    const int middle = me.center().y();
    // To the left: it ends before this object starts and its height spans this object's middle
    // line, within 200 pixels; a label ending at x 249 beside a field at x 300 is 51 pixels off
    // and counts.
    if (r.right() < me.left() && r.top() <= middle && middle <= r.bottom()) {
      const int gap = me.left() - r.right();
      if (gap <= 200 && (!left || gap < leftGap)) left = t, leftGap = gap;
    } else if (r.bottom() < me.top() && r.left() <= me.right() && r.right() >= me.left()) {
      const int gap = me.top() - r.bottom();
      if (gap <= 40 && (!above || gap < aboveGap)) above = t, aboveGap = gap;
    }
  }
  // A label to the left wins over one above.
  const TVellionObj* label = left ? left : above;
  return label ? label->RichText() : nullptr;
}

}  // namespace

void InstallObjectAccessibility() {
  // Only the first call installs the factory.
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(&Factory);
}

namespace {
// Qt may have made the widget's interface before it was marked (it asks
// for one with every notice, a reader listening or not, and the first page
// layer is shown before the first object installs the factory): that
// interface is dropped, so the next question meets the marked kind.
template <typename T>
void DropEarlierInterface(QWidget* w) {
  QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w);
  // An interface of the right kind is kept; any other is deleted so the next query goes through
  // Factory.
  if (i && !dynamic_cast<T*>(i)) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(i));
}
}  // namespace

void MarkObjectHolder(QWidget* holder) {
  if (!holder) return;
  InstallObjectAccessibility();
  // The mark is set before the earlier interface goes, so Factory sees it on the next query.
  holder->setProperty(kHolderProperty, true);
  DropEarlierInterface<THolderAccessible>(holder);
}

void MarkReaderWindow(QWidget* window) {
  if (!window) return;
  InstallObjectAccessibility();
  window->setProperty(kWindowProperty, true);
  DropEarlierInterface<TWindowAccessible>(window);
}

bool HiddenFromReader(const QWidget* w) {
  // The ring and objects of the Hidden kind are left out of every child list.
  if (IsFocusRing(w)) return true;
  const auto* o = dynamic_cast<const TVellionObj*>(w);
  return o && KindOf(*o) == TKind::Hidden;
}

QString ReaderName(const TVellionObj& o) {
  switch (KindOf(o)) {
    case TKind::Button:
    case TKind::CheckBox:
    case TKind::Radio:
      // Buttons are named by their caption, then their hint, then the object's name.
      return FirstOf({CaptionText(*o.Button()), HintText(o), ObjectNameText(o)});
    case TKind::Text:
      // A text is named by its whole text, simplified.
      if (const TRichTextHolder* h = o.RichText()) return Simplified(h->ReaderText());
      return {};
    case TKind::Input:
    // Input objects and sliders are named by their label, else the object's name.
    case TKind::Slider: return FirstOf({ReaderLabel(o), ObjectNameText(o)});
    case TKind::Group: return HintText(o);
    default: return FirstOf({HintText(o), ObjectNameText(o)});
  }
}

QString ReaderLabel(const TVellionObj& o) {
  // The object's own hint wins over any nearby text object.
  if (QString hint = HintText(o); !hint.isEmpty()) return hint;
  if (const TRichTextHolder* t = LabelObject(o)) return Simplified(t->ReaderText());
  return {};
}

void NameForReader(TVellionObj& o) {
  TVellionInputObj* input = o.Input();
  // Only input objects with an inner control are named this way.
  if (!input || !input->Inner()) return;
  const QString label = FirstOf({ReaderLabel(o), ObjectNameText(o)});
  QWidget* inner = input->Inner();
  // The name is set only when it differs from the current one.
  if (inner->accessibleName() != label) inner->setAccessibleName(label);
  const QString hint = HintText(o);
  // The hint is the description unless it repeats the label.
  inner->setAccessibleDescription(hint == label ? QString() : hint);
}

void AnnounceToReader(QWidget* w, const QString& name) {
  if (!w) return;
  // The name is stored even with no reader listening, so a reader that starts later finds it; the
  // notice goes out only when accessibility is active.
  w->setAccessibleName(name);
  if (!QAccessible::isActive()) return;
  QAccessibleEvent e(w, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&e);
}

void NotifyReaderTextChanged(QWidget* obj) {
  if (!obj || !QAccessible::isActive()) return;
  // Both notices are sent, so readers that listen for either one learn of the new text.
  QAccessibleEvent name(obj, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&name);
  QAccessibleEvent data(obj, QAccessible::VisibleDataChanged);
  QAccessible::updateAccessibility(&data);
}

void NotifyReaderChecked(QWidget* obj) {
  if (!obj || !QAccessible::isActive()) return;
  // The event says that the checked state changed; readers fetch the new state from the interface.
  QAccessible::State changed;
  changed.checked = true;
  QAccessibleStateChangeEvent e(obj, changed);
  QAccessible::updateAccessibility(&e);
}

void NotifyReaderValue(QWidget* obj, int value) {
  if (!obj || !QAccessible::isActive()) return;
  QAccessibleValueChangeEvent e(obj, value);
  QAccessible::updateAccessibility(&e);
}

void NotifyReaderLinkFocus(QWidget* obj, int index) {
  // A link focus is announced only while its object has the focus.
  if (!obj || !QAccessible::isActive() || !obj->hasFocus()) return;
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(obj);
  // Links are the first children, so a link's index is its child index.
  if (!iface || index < 0 || index >= iface->childCount()) return;
  if (QAccessibleInterface* link = iface->child(index)) {
    QAccessibleEvent e(link, QAccessible::Focus);
    QAccessible::updateAccessibility(&e);
  }
}

}  // namespace vl
