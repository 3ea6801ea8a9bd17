// The selection a key press or a typed letter gives in a list of items, as a user
// moves through a list box or a closed drop-down list.
#pragma once

#include "user/controls/item_list.h"

namespace vz::controls {

// The index a navigation key leads to; the current selection for other keys.
int index_for_key(const ItemList& items, WPARAM key);
// The next item after the selection whose text starts with the letter; the current
// selection when none does.
int index_for_char(const ItemList& items, WPARAM ch);

}  // namespace vz::controls
