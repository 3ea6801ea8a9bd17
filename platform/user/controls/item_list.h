// The items and the selection of a combo box or list box.
#pragma once

#include <string>
#include <vector>

#include "winuser.h"

namespace vz::controls {

class ItemList {
 public:
  struct Item {
    std::string text;
    LPARAM data = 0;
  };

  int count() const { return static_cast<int>(items_.size()); }
  bool valid(LONG_PTR i) const { return i >= 0 && i < count(); }
  const Item& at(int i) const { return items_[static_cast<size_t>(i)]; }
  Item& at(int i) { return items_[static_cast<size_t>(i)]; }
  int selected() const { return selected_; }
  // Selects i, or nothing when i is out of range; true when the selection changed.
  bool select(LONG_PTR i);

  // Appends, or inserts in letter-case-ignoring order when sorted; returns the index.
  int add(const std::string& text, bool sorted);
  // Inserts before index (-1: at the end); returns the index or -1.
  int insert(LONG_PTR index, const std::string& text);
  // Removes index; returns the number left, or -1.
  int remove(LONG_PTR index);
  void clear();
  // Searches after index start (-1: from the top), wrapping around; -1 when not found.
  int find(LONG_PTR start, const std::string& text, bool exact) const;

 private:
  std::vector<Item> items_;
  int selected_ = -1;
};

}  // namespace vz::controls
