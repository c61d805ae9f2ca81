// The list commands' edits of combo and list boxes (ListBoxAddItem,
// ListBoxDeleteItem, ListBoxChangeItem, ListBoxSort, ListBoxMoveItem): each
// class edits its own Qt control.
#include <QComboBox>
#include <QListWidget>
#include <algorithm>
#include <unordered_set>

#include "actions/Vars.h"
#include "objects/ObjLists.h"
#include "runtime/Global.h"

namespace vl {
namespace {

// A combo box item holds at most this many characters.
constexpr size_t kMaxComboItem = 255;

// --- the list box: edits keep the selection of the items that stay (the
// items keep their selected flag however they move).

class ListSelection {
 public:
  // Holds the selected items by pointer, so their flags follow them through takeItem and
  // insertItem.
  explicit ListSelection(QListWidget* list) : list_(list) {
    for (QListWidgetItem* item : list->selectedItems()) selected_.insert(item);
  }
  // Each item ends selected only if it was in the snapshot; an item added since then ends
  // unselected. Only differing flags are set.
  void Restore() {
    for (int i = 0; i < list_->count(); ++i) {
      QListWidgetItem* item = list_->item(i);
      const bool on = selected_.count(item) != 0;
      if (item->isSelected() != on) item->setSelected(on);
    }
  }
  // Drops an item about to be deleted, so the set holds only items that still exist.
  void Forget(QListWidgetItem* item) { selected_.erase(item); }

 private:
  QListWidget* list_;
  std::unordered_set<QListWidgetItem*> selected_;
};

// Where an appended item goes: the end, or its place in a kept-sorted list.
int AppendRow(const TVellionListBox* l, const AnsiString& text) {
  QListWidget* list = l->ListBox();
  // Sorted: stops at the first item that compares greater, so the new one goes after its equals.
  // With "a","b","b","c" and text "b" the row is 3.
  if (!l->Sorted) return list->count();
  int row = 0;
  while (row < list->count() && CompareTextAnsi(QStringToAnsi(list->item(row)->text()), text) <= 0) ++row;
  return row;
}

void ListInsert(TVellionListBox* l, int row, const AnsiString& text) {
  // EditQuietly keeps the variable and change action from following the insert.
  l->EditQuietly([&] {
    ListSelection keep(l->ListBox());
    l->ListBox()->insertItem(row, AnsiToQString(text));
    keep.Restore();
  });
}

// Rows must come highest first so each removal leaves the rows still to go in place: for {4,1},
// removing 4 first keeps row 1 where it was.
void ListDeleteRows(TVellionListBox* l, const std::vector<int>& rowsDescending) {
  l->EditQuietly([&] {
    QListWidget* list = l->ListBox();
    ListSelection keep(list);
    for (int row : rowsDescending) {
      QListWidgetItem* item = list->item(row);
      keep.Forget(item);
      // takeItem hands the item back unowned, so it must be deleted here.
      delete list->takeItem(row);
    }
    keep.Restore();
  });
}

void SortList(TVellionListBox* l) {
  l->EditQuietly([&] {
    QListWidget* list = l->ListBox();
    ListSelection keep(list);
    std::vector<QListWidgetItem*> items;
    while (list->count() > 0) items.push_back(list->takeItem(0));
    std::stable_sort(items.begin(), items.end(), [](QListWidgetItem* a, QListWidgetItem* b) {
      return CompareTextAnsi(QStringToAnsi(a->text()), QStringToAnsi(b->text())) < 0;
    });
    for (QListWidgetItem* item : items) list->addItem(item);
    keep.Restore();
  });
}

// --- the combo box: the current item stays current wherever it goes, and
// none is current once it is deleted.

template <typename F>
void ComboEdit(TVellionComboBox* cb, F&& edit) {
  // The current item is marked in a user data role before the edit, found again afterwards
  // wherever it went, unmarked and made current again. If it was deleted, findData gives -1 and no
  // item is current. Current item 2 moved to row 0 ends current at row 0.
  cb->EditQuietly([&] {
    QComboBox* combo = cb->ComboBox();
    constexpr int kMark = Qt::UserRole + 1;
    const int cur = combo->currentIndex();
    if (cur >= 0) combo->setItemData(cur, true, kMark);
    edit(combo);
    const int now = combo->findData(true, kMark);
    if (now >= 0) combo->setItemData(now, QVariant(), kMark);
    if (combo->currentIndex() != now) combo->setCurrentIndex(now);
  });
}

// Text is cut to kMaxComboItem characters: 300 become 255.
AnsiString ComboItemText(std::string_view text) {
  return AnsiString(text.substr(0, std::min(text.size(), kMaxComboItem)));
}

}  // namespace

// ---------------------------------------------------------------------------
// The list box

void TVellionListBox::CommandAddItem(int at, bool all, const AnsiString& text) {
  // An explicit row is used as is, even in a kept-sorted list.
  if (at >= 0) {
    ListInsert(this, at, text);
  } else if (all) {
    // CR LF pairs become bars before the bars become line breaks; each line is then placed on its
    // own, so a sorted list puts every one in order.
    for (const AnsiString& line : SplitItems(BarsToLineBreaks(ReplaceAll(text, "\r\n", "|")), false))
      ListInsert(this, AppendRow(this, line), line);
  } else {
    ListInsert(this, AppendRow(this, text), text);
  }
}

bool TVellionListBox::CommandDeleteItems(int at, std::string_view which) {
  std::vector<int> rows;
  if (at >= 0) {
    rows.push_back(at);
  } else if (SameTextInvariant(which, "ALL")) {
    // Every row, highest first, as ListDeleteRows needs.
    for (int i = list_->count() - 1; i >= 0; --i) rows.push_back(i);
  } else if (SameTextInvariant(which, "SELECTED") && MultiSelect) {
    for (int i = list_->count() - 1; i >= 0; --i)
      if (list_->item(i)->isSelected()) rows.push_back(i);
  }
  if (rows.empty()) return false;
  ListDeleteRows(this, rows);
  return true;
}

void TVellionListBox::CommandChangeItem(int at, const AnsiString& text) {
  // Changing only the text leaves every item, and so the selection, in place.
  EditQuietly([&] { list_->item(at)->setText(AnsiToQString(text)); });
}

void TVellionListBox::CommandMoveItem(int from, int to) {
  EditQuietly([&] {
    ListSelection keep(list_);
    // `to` counts rows after the item is taken out: in a three-item list, a move from 0 to 2 puts
    // it last.
    QListWidgetItem* item = list_->takeItem(from);
    list_->insertItem(to, item);
    keep.Restore();
  });
}

bool TVellionListBox::CommandSort(const AnsiString& flag) {
  if (!flag.empty()) {
    // "Yes+..." keeps it sorted from now on (sorted at once); any other
    // word stops keeping it sorted and leaves the order as it is.
    Sorted = IsTrueWord(flag.substr(0, flag.find('+')));
    if (!Sorted) return false;
  }
  SortList(this);
  return true;
}

// ---------------------------------------------------------------------------
// The combo box

void TVellionComboBox::CommandAddItem(int at, bool, const AnsiString& text) {
  // `all` is ignored: the whole text becomes one item, cut to kMaxComboItem characters.
  const QString item = AnsiToQString(ComboItemText(text));
  ComboEdit(this, [&](QComboBox* combo) { combo->insertItem(at >= 0 ? at : combo->count(), item); });
}

bool TVellionComboBox::CommandDeleteItems(int at, std::string_view which) {
  // "SELECTED" and any other word give false with nothing changed.
  if (at >= 0)
    ComboEdit(this, [&](QComboBox* combo) { combo->removeItem(at); });
  else if (SameTextInvariant(which, "ALL"))
    ComboEdit(this, [&](QComboBox* combo) { combo->clear(); });
  else
    return false;
  return true;
}

void TVellionComboBox::CommandChangeItem(int at, const AnsiString& text) {
  const QString item = AnsiToQString(ComboItemText(text));
  ComboEdit(this, [&](QComboBox* combo) { combo->setItemText(at, item); });
}

void TVellionComboBox::CommandMoveItem(int from, int to) {
  ComboEdit(this, [&](QComboBox* combo) {
    const QString text = combo->itemText(from);
    // The mark travels with the text, so ComboEdit still finds the current item at its new row.
    const QVariant mark = combo->itemData(from, Qt::UserRole + 1);
    combo->removeItem(from);
    combo->insertItem(to, text);
    combo->setItemData(to, mark, Qt::UserRole + 1);
  });
}

// The flag is ignored and Sorted is left alone: the items are sorted once and this always gives
// true.
bool TVellionComboBox::CommandSort(const AnsiString&) {
  ComboEdit(this, [](QComboBox* combo) {
    struct Item {
      QString text;
      QVariant mark;
    };
    std::vector<Item> items;
    // Text and mark are collected together, then written back in place, so the mark stays with its
    // text and the current item follows it.
    for (int i = 0; i < combo->count(); ++i) items.push_back({combo->itemText(i), combo->itemData(i, Qt::UserRole + 1)});
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
      return CompareTextAnsi(QStringToAnsi(a.text), QStringToAnsi(b.text)) < 0;
    });
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
      combo->setItemText(i, items[static_cast<size_t>(i)].text);
      combo->setItemData(i, items[static_cast<size_t>(i)].mark, Qt::UserRole + 1);
    }
  });
  return true;
}

}  // namespace vl
