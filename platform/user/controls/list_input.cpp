/*
 * Turns a key or a typed character into the index a list should move to, starting from an
 * ItemList's current selection. Callers compare the result with the selection to decide whether
 * anything changed.
 */
#include "user/controls/list_input.h"

#include <algorithm>
#include <string>

#include "winuser_controls.h"

namespace vz::controls {

namespace {
constexpr int kPageItems = 8;  // what a page key skips in a list nobody sees
}

int index_for_key(const ItemList& items, WPARAM key) {
  const int n = items.count(), cur = items.selected();
  if (n == 0) return cur;
  switch (key) {
    case VK_DOWN:
    case VK_RIGHT:
      // With nothing selected, the arrow and page keys land on item 0.
      return cur < 0 ? 0 : std::min(cur + 1, n - 1);
    case VK_UP:
    case VK_LEFT:
      return cur < 0 ? 0 : std::max(cur - 1, 0);
    case VK_HOME:
      return 0;
    case VK_END:
      return n - 1;
    case VK_NEXT:
      return cur < 0 ? 0 : std::min(cur + kPageItems, n - 1);
    case VK_PRIOR:
      return cur < 0 ? 0 : std::max(cur - kPageItems, 0);
  }
  return cur;
}

int index_for_char(const ItemList& items, WPARAM ch) {
  if (ch < 0x20 || ch >= 0x100) return items.selected();
  int found = items.find(items.selected(), std::string(1, static_cast<char>(ch)), false);
  return found < 0 ? items.selected() : found;
}

}  // namespace vz::controls
