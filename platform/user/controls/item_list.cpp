/*
 * Keeps the items of a combo or list box in a vector with one selected index, where -1 means none.
 * Insertion and removal shift selected_ so that it keeps pointing at the same item, or drop it to
 * -1 when that item goes. add finds its place by case-ignoring order, and find searches circularly
 * from just after a start index.
 */
#include "user/controls/item_list.h"

#include <algorithm>

#include "protocol/text.h"
#include "user/controls/notify.h"

namespace vz::controls {

namespace {

// Sorted lists order their items ignoring letter case.
bool before(const std::string& a, const std::string& b) {
  std::string x = ascii_lower(a), y = ascii_lower(b);
  // Bytes compare as unsigned, so bytes from 0x80 up sort after ASCII.
  return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
    return static_cast<unsigned char>(p) < static_cast<unsigned char>(q);
  });
}

}  // namespace

bool ItemList::select(LONG_PTR i) {
  int next = valid(i) ? static_cast<int>(i) : -1;
  bool changed = next != selected_;
  selected_ = next;
  return changed;
}

int ItemList::add(const std::string& text, bool sorted) {
  size_t at = items_.size();
  if (sorted)
    at = static_cast<size_t>(std::find_if(items_.begin(), items_.end(),
                                          [&](const Item& it) { return before(text, it.text); }) -
                             items_.begin());
  return insert(static_cast<LONG_PTR>(at), text);
}

int ItemList::insert(LONG_PTR index, const std::string& text) {
  if (index == -1) index = count();
  if (index < 0 || index > count()) return -1;
  items_.insert(items_.begin() + index, Item{text, 0});
  // For example, with the selection at 2, inserting at 2 moves it to 3, which is still the same
  // item.
  if (selected_ >= index) ++selected_;
  return static_cast<int>(index);
}

int ItemList::remove(LONG_PTR index) {
  if (!valid(index)) return -1;
  items_.erase(items_.begin() + index);
  if (selected_ == index)
    selected_ = -1;
  else if (selected_ > index)
    --selected_;
  return count();
}

void ItemList::clear() {
  items_.clear();
  selected_ = -1;
}

int ItemList::find(LONG_PTR start, const std::string& text, bool exact) const {
  const int n = count();
  if (n == 0) return -1;
  // For example, with 5 items and start 3 the search tries 4, 0, 1, 2, 3; an invalid start such as
  // -1 begins at 0.
  int first = valid(start) ? static_cast<int>(start) + 1 : 0;
  for (int k = 0; k < n; ++k) {
    int i = (first + k) % n;
    const std::string& t = at(i).text;
    if (exact ? same_text(t, text) : has_prefix(t, text)) return i;
  }
  return -1;
}

}  // namespace vz::controls
