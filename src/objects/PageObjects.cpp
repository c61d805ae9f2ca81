// Creating the objects of every page from their records, finding them by
// name, and telling them what happens to their pages.
#include "objects/PageObjects.h"

#include <QApplication>
#include <algorithm>
#include <array>

#include "actions/Vars.h"
#include "objects/FocusRing.h"
#include "objects/ObjAccessible.h"
#include "platform/AlignLayout.h"
#include "runtime/Messages.h"
#include "runtime/Publication.h"
#include "runtime/Session.h"

namespace vl {

namespace {

// The makers by ObjectType, from the rows of the table.
constexpr ObjectMaker kMakers[] = {
#define VL_OBJECT_TYPE(Name, number, Class, Reader, Caps) &Make##Class,
#include "runtime/ObjectTypes.def"
};
// The makers table needs exactly one row per ObjectType from first to last, so that
// kMakers[objType - kFirstObjectType] stays in range for every type in that span.
static_assert(std::size(kMakers) == kLastObjectType - kFirstObjectType + 1);

}  // namespace

// Accepts ASCII letters, underscore and digits, with no digit first and never empty: "_a1" passes,
// "1a" and "a-b" fail.
bool ValidIdentifier(std::string_view s) {
  if (s.empty()) return false;
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!alpha(s[0])) return false;
  for (char c : s)
    if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

bool ObjectTypeBuilt(int objType) { return ObjectTypeRow(objType) != nullptr; }

TVellionObj* CreateObject(int objType, QWidget* owner) {
  // A type without a row gives null, and BuildRecords then skips that record along with its
  // children.
  if (!ObjectTypeRow(objType)) return nullptr;
  return kMakers[objType - kFirstObjectType](owner, objType);
}

TPageObjects& TheObjects() { return TheSession().Part<TPageObjects>(); }

void ObjectNotFound(std::string_view name) {
  // [LastError] becomes the quoted name, then "||", then message 251.
  SetLastError("\"" + AnsiString(name) + "\"||" + Msg(251));
}

// ---------------------------------------------------------------------------
// Building

bool TPageObjects::Build(const TPublication& pub, const std::function<QWidget*(int page)>& layerFor, QPoint offset,
                         AnsiString& error) {
  // Clearing first deletes the objects of any earlier build and drops every watcher before the new
  // objects exist.
  Clear();
  areaOffset_ = offset;
  // One slot per page, even for pages that get no objects, so Roots and ForPages can index by page
  // number.
  pages_.resize(pub.pages.size());
  TObjectReadContext ctx;
  ctx.offset = offset;
  ctx.onPage = true;
  for (size_t i = 0; i < pub.pages.size(); ++i) {
    const auto& records = pub.pages[i].objects;
    if (records.empty()) continue;
    QWidget* layer = layerFor(static_cast<int>(i));
    // A page without a layer simply gets no objects; it is not an error.
    if (!layer) continue;
    if (!BuildRecords(records, layer, static_cast<int>(i), ctx, &pages_[i], error)) {
      error = "Page " + std::to_string(i) + ": " + error;
      return false;
    }
  }
  return true;
}

// Names are checked against the other records of the same list only, since `names` is local to
// each call. Top-level objects are added to `roots`; children are reached later through Holder().
bool TPageObjects::BuildRecords(const std::vector<std::unique_ptr<TObjectRecord>>& records, QWidget* holder,
                                int page, const TObjectReadContext& ctx, std::vector<TVellionObj*>* roots,
                                AnsiString& error) {
  std::vector<std::string_view> names;
  for (const auto& rec : records) {
    TVellionObj* obj = CreateObject(rec->objectType, holder);
    // An object created here is kept only once it is added to `roots` below.
    if (!obj) continue;
    obj->SetReading(true);
    for (const TObjectKey& key : rec->keys) obj->ApplyKey(key, ctx);
    const std::string_view name = rec->Name();
    if (!name.empty()) {
      if (!ValidIdentifier(name)) {
        error = "line " + std::to_string(rec->line) + ": \"" + AnsiString(name) + "\" is not a valid object name.";
        return false;
      }
      // The comparison ignores case: "Button1" and "BUTTON1" under the same holder clash. The same
      // name on two pages, or in a holder and in its child, does not clash here.
      for (std::string_view other : names)
        if (SameTextInvariant(other, name)) {
          error = "line " + std::to_string(rec->line) + ": an object named \"" + AnsiString(name) +
                  "\" already exists.";
          return false;
        }
      names.push_back(name);
    }
    // Children pass null for `roots`, so only the page's top-level objects are listed.
    if (roots) roots->push_back(obj);
    if (!rec->children.empty()) {
      TObjectReadContext inner;
      // Children are placed relative to their holder, with no area offset.
      inner.offset = QPoint(0, 0);
      inner.onPage = false;
      if (!BuildRecords(rec->children, obj, page, inner, nullptr, error)) return false;
    }
    // Reading ends only after the children are built, so a holder's Loaded already has its
    // children.
    obj->SetReading(false);
    obj->Loaded();
    // A holder's own state must not overwrite what its children's records
    // said (passing the state on is for later changes).
    if (obj->Holder())
      obj->TVellionObj::SetEnabledState(obj->EnabledState);
    else
      obj->SetEnabledState(obj->EnabledState);
    // Visibility and cursor are applied after Loaded and after the enabled state.
    obj->setVisible(obj->VisibleState);
    obj->ApplyCursor();
  }
  return true;
}

void TPageObjects::Clear() {
  // While clearing_ is set, Forget returns at once. It therefore leaves pages_ and watchers_ alone
  // while this loop walks them, and both are then dropped whole.
  clearing_ = true;
  for (auto& roots : pages_)
    for (TVellionObj* o : roots) delete o;
  pages_.clear();
  watchers_.clear();
  clearing_ = false;
}

// Moves the object to the end of its page's root list, the order that the notifications and tab
// stops follow. Children and unknown objects are left as they are.
void TPageObjects::BringToFront(TVellionObj* obj) {
  for (auto& roots : pages_) {
    auto it = std::find(roots.begin(), roots.end(), obj);
    if (it == roots.end()) continue;
    roots.erase(it);
    roots.push_back(obj);
    return;
  }
}

// The same search as BringToFront, but the object goes to the front of the list.
void TPageObjects::SendToBack(TVellionObj* obj) {
  for (auto& roots : pages_) {
    auto it = std::find(roots.begin(), roots.end(), obj);
    if (it == roots.end()) continue;
    roots.erase(it);
    roots.insert(roots.begin(), obj);
    return;
  }
}

const std::vector<TVellionObj*>& TPageObjects::Roots(int page) const {
  // A page out of range, such as -1, gets this empty list, so callers need no range check.
  static const std::vector<TVellionObj*> none;
  return page >= 0 && page < PageCount() ? pages_[page] : none;
}

namespace {
// Depth first, with each holder before its children.
void Collect(TVellionObj* o, std::vector<TVellionObj*>& out) {
  out.push_back(o);
  if (TVellionRepositor* holder = o->Holder())
    for (TVellionObj* c : holder->ChildObjects()) Collect(c, out);
}
}  // namespace

std::vector<TVellionObj*> TPageObjects::AllObjects(int page) const {
  std::vector<TVellionObj*> out;
  for (TVellionObj* o : Roots(page)) Collect(o, out);
  return out;
}

// Looks first at the pages from searchedFirst, then at the current page, then at the other pages
// in number order. The first name that matches while ignoring case wins. The result carries the
// object's parent widget and its page.
TFoundObject TPageObjects::FindObject(std::string_view name) const {
  auto search = [&](int page) -> TFoundObject {
    for (TVellionObj* o : AllObjects(page))
      if (SameTextInvariant(o->Name(), name)) return {o, o->parentWidget(), page};
    return {};
  };
  if (searchedFirst)
    for (int page : searchedFirst())
      if (TFoundObject f = search(page)) return f;
  const int cur = currentPage ? currentPage() : -1;
  if (cur >= 0)
    if (TFoundObject f = search(cur)) return f;
  for (int i = 0; i < PageCount(); ++i)
    if (i != cur)
      if (TFoundObject f = search(i)) return f;
  return {};
}

// ---------------------------------------------------------------------------
// Notifications

template <typename F>
void TPageObjects::ForPages(F&& f) {
  // Pages 1 and up go first and the master page 0 goes last: with three pages the order is 1, 2,
  // 0.
  for (int i = 1; i < PageCount(); ++i)
    for (TVellionObj* o : pages_[i]) f(o);
  if (PageCount() > 0)
    for (TVellionObj* o : pages_[0]) f(o);
}

void TPageObjects::Start(const TObjectStart& how) {
  ForPages([&how](TVellionObj* o) { o->OnStart(how); });
  // Runs after every OnStart has run, and reaches children as well, through AllObjects.
  PrepareReaderAccess();
}

void TPageObjects::PrepareReaderAccess() {
  if (KeyboardAccess()) InstallFocusRing();
  for (int page = 0; page < PageCount(); ++page)
    for (TVellionObj* o : AllObjects(page)) {
      o->UpdateKeyboardStop();
      NameForReader(*o);
    }
}

void TPageObjects::ModalState(bool ended) {
  ForPages([ended](TVellionObj* o) { o->OnModalState(ended); });
}

void TPageObjects::Relayout() {
  ForPages([](TVellionObj* o) { o->OnRelayout(); });
  if (KeyboardAccess())
    for (int page = 0; page < PageCount(); ++page)
      for (TVellionObj* o : AllObjects(page)) o->UpdateKeyboardStop();
}

void TPageObjects::Shutdown() {
  // Object events are suppressed before any shutdown handler runs; nothing here turns that off
  // again.
  SetObjectEventsSuppressed(true);
  ForPages([](TVellionObj* o) { o->OnShutdown(); });
}

void TPageObjects::VarChanged(const AnsiString& bracketName, const AnsiString& value) {
  // Only objects that asked Watch for this exact name are told.
  auto it = watchers_.find(bracketName);
  if (it == watchers_.end()) return;
  // A copy: an object's handler may set variables that others watch.
  const std::vector<TVellionObj*> list = it->second;
  for (TVellionObj* o : list) o->OnVarChanged(bracketName, value);
}

void TPageObjects::PageLeave(int page, bool withMaster) {
  for (TVellionObj* o : Roots(page)) o->OnPageLeave();
  // The master page's objects follow the page's own, and page 0 is never told twice.
  if (withMaster && page != 0)
    for (TVellionObj* o : Roots(0)) o->OnPageLeave();
}

void TPageObjects::PageEnter(int page, bool withMaster) {
  for (TVellionObj* o : Roots(page)) o->OnPageEnter();
  if (withMaster && page != 0)
    for (TVellionObj* o : Roots(0)) o->OnPageEnter();
}

void TPageObjects::PageShown(int page, bool withMaster) {
  for (TVellionObj* o : Roots(page)) o->OnPageShown();
  if (withMaster && page != 0)
    for (TVellionObj* o : Roots(0)) o->OnPageShown();
  // The first tab stop of the page takes the focus.
  const std::vector<QWidget*> stops = TabStops(page);
  if (!stops.empty()) {
    stops.front()->setFocus(Qt::TabFocusReason);
    // The focused object hears of this as a forward tab.
    if (auto* o = OwningObject(stops.front())) o->FocusEnteredByTab(false);
    FocusRingTo(stops.front());
  }
}

// The first object that takes the key ends the search, with the page's objects ahead of the master
// page's.
bool TPageObjects::OfferHotKey(int page, bool withMaster, int key) {
  for (TVellionObj* o : Roots(page))
    if (o->OfferHotKey(key)) return true;
  if (withMaster && page != 0)
    for (TVellionObj* o : Roots(0))
      if (o->OfferHotKey(key)) return true;
  return false;
}

void TPageObjects::AlignPage(int page, const QRect& client) {
  std::vector<TVellionObj*> objs;
  // The master page's objects come first in the list; showsMaster may be unset, in which case the
  // master page is left out.
  if (page != 0 && showsMaster && showsMaster(page))
    for (TVellionObj* o : Roots(0)) objs.push_back(o);
  for (TVellionObj* o : Roots(page)) objs.push_back(o);
  AlignObjectList(objs, client, nullptr);
}

void TPageObjects::Watch(TVellionObj* obj, const AnsiString& bracketName) {
  auto& list = watchers_[bracketName];
  // An object is listed only once per variable, however often it asks.
  if (std::find(list.begin(), list.end(), obj) == list.end()) list.push_back(obj);
}

void TPageObjects::Forget(TVellionObj* obj) {
  if (clearing_) return;
  // Every watcher list loses the object, and so does every page's root list.
  for (auto& [name, list] : watchers_) list.erase(std::remove(list.begin(), list.end(), obj), list.end());
  for (auto& roots : pages_) roots.erase(std::remove(roots.begin(), roots.end(), obj), roots.end());
}

// ---------------------------------------------------------------------------

void AlignObjectList(const std::vector<TVellionObj*>& objects, const QRect& client, const TVellionObj* cause) {
  std::vector<TVellionObj*> objs;
  // Only anchored objects take part in alignment.
  for (TVellionObj* o : objects)
    if (o->Anchor != 0) objs.push_back(o);
  if (objs.empty()) return;
  // The items are sized once and never grown, so the pointers in `ptrs` and causeItem stay valid.
  std::vector<TAlignItem> items(objs.size());
  std::vector<TAlignItem*> ptrs;
  const TAlignItem* causeItem = nullptr;
  for (size_t i = 0; i < objs.size(); ++i) {
    items[i].align = objs[i]->Anchor;
    items[i].bounds = objs[i]->geometry();
    items[i].visible = objs[i]->VisibleState;
    // causeItem stays null when `cause` is unanchored or not in the list.
    if (objs[i] == cause) causeItem = &items[i];
    ptrs.push_back(&items[i]);
  }
  AlignObjects(client, ptrs, causeItem);
  // Only the bounds that AlignObjects marked as changed are written back.
  for (size_t i = 0; i < objs.size(); ++i)
    if (items[i].changed) objs[i]->setGeometry(items[i].bounds);
}

void AlignObjectsIn(QWidget* holder, const QRect& client, const TVellionObj* cause) {
  std::vector<TVellionObj*> objs;
  for (QObject* c : holder->children())
    if (auto* o = dynamic_cast<TVellionObj*>(c)) objs.push_back(o);
  AlignObjectList(objs, client, cause);
}

std::vector<TVellionObj*> TabOrderOf(const QWidget* holder) {
  std::vector<TVellionObj*> objs;
  for (QObject* c : holder->children())
    if (auto* o = dynamic_cast<TVellionObj*>(c)) objs.push_back(o);
  const bool pageOrder = KeyboardAccess();
  std::stable_sort(objs.begin(), objs.end(), [pageOrder](const TVellionObj* a, const TVellionObj* b) {
    // Objects without a TabOrder value come after those with one.
    const unsigned ka = a->TabOrder < 0 ? 0x10000u : static_cast<unsigned>(a->TabOrder);
    const unsigned kb = b->TabOrder < 0 ? 0x10000u : static_cast<unsigned>(b->TabOrder);
    // Reading order applies only when both objects lack a TabOrder and keyboard access is on. For
    // example, (200,40) comes before (10,50) because its y is smaller.
    if (ka != kb || ka != 0x10000u || !pageOrder) return ka < kb;
    // With keyboard access those go in reading order: top to bottom, then
    // left to right (creation order says nothing to a reader).
    const QPoint pa = a->pos(), pb = b->pos();
    return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
  });
  return objs;
}

// The search starts with `w` itself and then climbs through its parents.
TVellionObj* OwningObject(QWidget* w) {
  for (; w; w = w->parentWidget())
    if (auto* o = dynamic_cast<TVellionObj*>(w)) return o;
  return nullptr;
}

namespace {
void CollectTabStops(const QWidget* holder, std::vector<QWidget*>& out) {
  for (TVellionObj* o : TabOrderOf(holder)) {
    // A hidden or disabled holder hides all of its children's stops as well.
    if (!o->isVisible() || !o->isEnabled()) continue;
    // A holder contributes its children's stops in its own place, not itself.
    if (o->Holder()) {
      CollectTabStops(o, out);
      continue;
    }
    QWidget* target = o->focusProxy() ? o->focusProxy() : o;
    if ((target->focusPolicy() & Qt::TabFocus) && target->isEnabled()) out.push_back(target);
  }
}
}  // namespace

std::vector<QWidget*> TPageObjects::TabStops(int page) const {
  std::vector<QWidget*> out;
  const auto& roots = Roots(page);
  // The page's roots share one parent, the layer, so its children give the page's stops.
  if (!roots.empty() && roots.front()->parentWidget()) CollectTabStops(roots.front()->parentWidget(), out);
  // With keyboard access the master page's objects shown behind the page
  // (its navigation buttons, say) follow the page's own.
  if (KeyboardAccess() && page != 0 && showsMaster && showsMaster(page)) {
    const auto& master = Roots(0);
    if (!master.empty() && master.front()->parentWidget()) CollectTabStops(master.front()->parentWidget(), out);
  }
  return out;
}

bool TPageObjects::FocusNext(int page, bool backward) {
  const std::vector<QWidget*> stops = TabStops(page);
  if (stops.empty()) return false;
  // The window's focus widget: set also while the window is not active.
  QWidget* focus = stops.front()->window()->focusWidget();
  int at = -1;
  for (size_t i = 0; i < stops.size(); ++i)
    if (focus && (stops[i] == focus || stops[i]->isAncestorOf(focus))) at = static_cast<int>(i);
  // The parts of the focused object (the links of a text) come first.
  if (at >= 0 && KeyboardAccess())
    if (TVellionObj* o = OwningObject(stops[at]); o && o->StepFocusInside(backward)) return true;
  const int n = static_cast<int>(stops.size());
  // Stepping wraps around. With n=4, forward from 3 goes to 0 and backward from 0 goes to
  // (0+3)%4=3. With no focused stop, forward takes 0 and backward takes 3.
  const int next = at < 0 ? (backward ? n - 1 : 0) : (at + (backward ? n - 1 : 1)) % n;
  stops[next]->setFocus(backward ? Qt::BacktabFocusReason : Qt::TabFocusReason);
  if (TVellionObj* o = OwningObject(stops[next])) o->FocusEnteredByTab(backward);
  FocusRingTo(stops[next]);
  return true;
}

}  // namespace vl
