// The list-box and combo-box commands: ListBoxGetItem, ListBoxAddItem,
// ListBoxDeleteItem, ListBoxChangeItem, ListBoxSize, ListBoxFindItem,
// ListBoxSort and ListBoxMoveItem. None runs the change action; afterwards
// the bound variable is written from the selection when it differs.
#include "actions/CommandApi.h"
#include "actions/Vars.h"
#include "objects/ObjCommands.h"
#include "objects/ObjLists.h"

namespace vl {
namespace {

TVellionItemsObj* FoundList(CommandContext& c) {
  TFoundObject f = CommandObject(c);
  if (!f) return nullptr;
  SetLastError("");
  return f.object->ItemList();
}

int ItemCount(const TVellionItemsObj* l) { return l->ItemCount(); }

// The 0-based item an index argument names: a whole number from 1 to the
// number of items; -1 otherwise.
int ValidIndex(const TVellionItemsObj* l, std::string_view text) {
  const int n = WholeNumberOr(text, 0);
  return n >= 1 && n <= ItemCount(l) ? n - 1 : -1;
}

bool IsAll(std::string_view text) { return SameTextInvariant(text, "ALL"); }

// After adding or deleting, a list box writes its variable and then shows
// what the variable names again; a combo box only writes.
void AfterListChange(TVellionItemsObj* l, bool retake) {
  l->WriteBackValue();
  if (retake && l->RetakesAfterEdit()) l->RetakeSelection();
}

// ---------------------------------------------------------------------------

void DoListBoxGetItem(CommandContext& c) {
  TVellionItemsObj* l = FoundList(c);
  if (!l) return;
  const std::vector<AnsiString> items = l->Items();
  AnsiString out;
  if (int i = ValidIndex(l, c.Arg(2)); i >= 0) {
    out = items[static_cast<size_t>(i)];
  } else if (IsAll(c.Arg(2))) {
    for (const AnsiString& s : items) out += s + "|";
  }
  SetVariable(c.Arg(3), out);
}

void DoListBoxAddItem(CommandContext& c) {
  TVellionItemsObj* l = FoundList(c);
  if (!l) return;
  l->CommandAddItem(ValidIndex(l, c.Arg(2)), IsAll(c.Arg(2)), c.Arg(3));
  AfterListChange(l, true);
}

void DoListBoxDeleteItem(CommandContext& c) {
  TVellionItemsObj* l = FoundList(c);
  if (!l) return;
  if (!l->CommandDeleteItems(ValidIndex(l, c.Arg(2)), c.Arg(2))) return;
  AfterListChange(l, true);
}

void DoListBoxChangeItem(CommandContext& c) {
  TVellionItemsObj* l = FoundList(c);
  if (!l) return;
  const int at = ValidIndex(l, c.Arg(2));
  if (at < 0) return;
  l->CommandChangeItem(at, c.Arg(3));
  AfterListChange(l, true);
}

void DoListBoxSize(CommandContext& c) {
  if (TVellionItemsObj* l = FoundList(c)) SetVariable(c.Arg(2), std::to_string(ItemCount(l)));
}

void DoListBoxFindItem(CommandContext& c) {
  TVellionItemsObj* l = FoundList(c);
  if (!l) return;
  const std::vector<AnsiString> items = l->Items();
  size_t found = 0;
  for (size_t i = 0; i < items.size() && found == 0; ++i)
    if (SameTextAnsi(items[i], c.Arg(2))) found = i + 1;
  SetVariable(c.Arg(3), std::to_string(found));
}

void DoListBoxSort(CommandContext& c) {
  TVellionItemsObj* l = FoundList(c);
  if (!l) return;
  if (!l->CommandSort(c.Arg(2))) return;
  AfterListChange(l, false);
}

void DoListBoxMoveItem(CommandContext& c) {
  TVellionItemsObj* l = FoundList(c);
  if (!l) return;
  const int from = ValidIndex(l, c.Arg(2)), to = ValidIndex(l, c.Arg(3));
  if (from < 0 || to < 0 || from == to) return;
  l->CommandMoveItem(from, to);
  AfterListChange(l, false);
}

const CommandBinder kBind{{cmd::ListBoxGetItem, DoListBoxGetItem},       {cmd::ListBoxAddItem, DoListBoxAddItem},
                          {cmd::ListBoxDeleteItem, DoListBoxDeleteItem}, {cmd::ListBoxChangeItem, DoListBoxChangeItem},
                          {cmd::ListBoxSize, DoListBoxSize},             {cmd::ListBoxFindItem, DoListBoxFindItem},
                          {cmd::ListBoxSort, DoListBoxSort},             {cmd::ListBoxMoveItem, DoListBoxMoveItem}};

}  // namespace
}  // namespace vl
