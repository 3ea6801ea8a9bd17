// "ComboBox": the items, the selection and the text of the selected item. Selections
// made by messages (CB_SETCURSEL, CB_SELECTSTRING) notify nobody; a user's choice
// (keys, typed letters) tells the parent CBN_SELCHANGE.
#include <string>

#include "user/controls/controls.h"
#include "user/controls/item_list.h"
#include "user/controls/list_input.h"
#include "user/controls/notify.h"
#include "user/controls/state_table.h"
#include "vedazaze.h"
#include "winuser_controls.h"

namespace vz::controls {

namespace {

// dropped only records the last CB_SHOWDROPDOWN argument, for CB_GETDROPPEDSTATE to report;
// nothing else reads or changes it.
struct ComboState {
  ItemList items;
  bool dropped = false;
};

StateTable<ComboState>& combo_states() {
  static auto* t = new StateTable<ComboState>;
  return *t;
}

// Empty when nothing is selected, so WM_GETTEXT and the mirrored title then give an empty string.
std::string selected_text(const ComboState& s) {
  int i = s.items.selected();
  return i >= 0 ? s.items.at(i).text : std::string();
}

// The window text shows the selected item, also to tools that read titles.
void show_selection(HWND hwnd, const ComboState& s) {
  std::string text = selected_text(s);
  DefWindowProcA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// ItemList::select clears the selection for an out-of-range index, so the title is rewritten on
// every change, including a change to none; an unchanged selection leaves it alone.
void select(HWND hwnd, ComboState& s, LONG_PTR index) {
  if (s.items.select(index)) show_selection(hwnd, s);
}

// A disabled control, or a choice of the item already selected, sends no CBN_SELCHANGE. On an
// empty list the key helpers return -1, which equals selected(), so nothing happens.
void choose(HWND hwnd, ComboState& s, int index) {
  if (!accepts_input(hwnd) || index == s.items.selected()) return;
  select(hwnd, s, index);
  notify_parent(hwnd, CBN_SELCHANGE);
}

LRESULT items_message(HWND hwnd, ComboState& s, UINT msg, WPARAM w, LPARAM l) {
  ItemList& items = s.items;
  // The index is taken from the low 32 bits of wParam, so a caller's -1 stays -1 here instead of
  // becoming a large positive value.
  const LONG_PTR index = static_cast<LONG_PTR>(static_cast<int32_t>(w));
  switch (msg) {
    case CB_ADDSTRING:
      // With CBS_SORT the item is placed by case-ignoring order, and the index where it landed is
      // returned.
      return items.add(text_arg(l), style_of(hwnd) & CBS_SORT);
    case CB_INSERTSTRING:
      return items.insert(index, text_arg(l));
    case CB_DELETESTRING: {
      int before = items.selected();
      int left = items.remove(index);
      // The title is rewritten only when the deletion removed the selected item; deleting an item
      // above it shifts the index but keeps the same text.
      if (before >= 0 && items.selected() < 0) show_selection(hwnd, s);
      return left;
    }
    case CB_RESETCONTENT:
      items.clear();
      show_selection(hwnd, s);
      return CB_OKAY;
    case CB_GETCOUNT:
      return items.count();
    case CB_GETCURSEL:
      return items.selected();
    case CB_SETCURSEL:
      select(hwnd, s, index);
      // select has already cleared the selection for an invalid index such as -1, and such an
      // index still answers CB_ERR.
      return items.valid(index) ? index : CB_ERR;
    case CB_GETLBTEXT:
      // The caller's buffer is as long as CB_GETLBTEXTLEN said, plus one.
      if (!items.valid(index) || !l) return CB_ERR;
      return copy_out(items.at(static_cast<int>(index)).text, l,
                      items.at(static_cast<int>(index)).text.size() + 1);
    case CB_GETLBTEXTLEN:
      return items.valid(index)
                 ? static_cast<LRESULT>(items.at(static_cast<int>(index)).text.size())
                 : CB_ERR;
    case CB_FINDSTRING:
      // Both searches start just after index and wrap around; CB_FINDSTRING matches a prefix,
      // CB_FINDSTRINGEXACT the whole text.
      return items.find(index, text_arg(l), false);
    case CB_FINDSTRINGEXACT:
      return items.find(index, text_arg(l), true);
    case CB_SELECTSTRING: {
      int found = items.find(index, text_arg(l), false);
      // A failed search leaves the selection as it was and returns -1.
      if (found >= 0) select(hwnd, s, found);
      return found;
    }
    case CB_GETITEMDATA:
      return items.valid(index) ? items.at(static_cast<int>(index)).data : CB_ERR;
    case CB_SETITEMDATA:
      if (!items.valid(index)) return CB_ERR;
      items.at(static_cast<int>(index)).data = l;
      return CB_OKAY;
    case CB_SHOWDROPDOWN:
      s.dropped = w != 0;
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return s.dropped ? TRUE : FALSE;
  }
  return CB_ERR;
}

}  // namespace

LRESULT CALLBACK combobox_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Every message number from CB_ADDSTRING to CB_FINDSTRINGEXACT goes to items_message; those it
  // has no case for answer CB_ERR.
  if (msg >= CB_ADDSTRING && msg <= CB_FINDSTRINGEXACT)
    return items_message(hwnd, *combo_states().get(hwnd), msg, wParam, lParam);
  switch (msg) {
    case WM_NCDESTROY:
      combo_states().drop(hwnd);
      return 0;
    case WM_GETTEXT:
      // The answer is always the selected item's text, not the title kept by the default
      // procedure.
      return copy_out(selected_text(*combo_states().get(hwnd)), lParam, wParam);
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(selected_text(*combo_states().get(hwnd)).size());
    case WM_SETTEXT: {
      // A drop-down list shows only its items: the text selects the item that has it.
      auto s = combo_states().get(hwnd);
      // Only an exact match searched from the top selects. Unlike a user's choice this sends no
      // CBN_SELCHANGE, and unknown text answers CB_ERR and keeps the old selection.
      int found = s->items.find(-1, text_arg(lParam), true);
      if (found < 0) return CB_ERR;
      select(hwnd, *s, found);
      return TRUE;
    }
    case VZ_LIST_CHOOSE: {
      auto s = combo_states().get(hwnd);
      // The index is checked first, so an out-of-range choice is dropped instead of clearing the
      // selection.
      if (s->items.valid(static_cast<LONG_PTR>(wParam))) choose(hwnd, *s, static_cast<int>(wParam));
      return 0;
    }
    case WM_KEYDOWN: {
      auto s = combo_states().get(hwnd);
      // A key that moves nowhere yields the current index, which choose ignores.
      choose(hwnd, *s, index_for_key(s->items, wParam));
      return 0;
    }
    case WM_CHAR: {
      auto s = combo_states().get(hwnd);
      // A printable character picks the next item, after the current one, whose text starts with
      // it.
      choose(hwnd, *s, index_for_char(s->items, wParam));
      return 0;
    }
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace vz::controls
