// "ListBox": items and a single selection. A user's choice tells the parent
// LBN_SELCHANGE when the list has LBS_NOTIFY; selections by message notify nobody.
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

// The table is allocated once and never deleted, so it stays usable for as long as the process
// runs; each window's ItemList is made on the first message that reaches the window and goes at
// WM_NCDESTROY.
StateTable<ItemList>& list_states() {
  static auto* t = new StateTable<ItemList>;
  return *t;
}

// Only user input (keys, typed letters, VZ_LIST_CHOOSE) comes here. A list that is disabled, or
// sits inside a disabled parent, ignores it, and choosing the item already selected sends nothing,
// so LBN_SELCHANGE marks a real change.
void choose_item(HWND hwnd, ItemList& items, int index) {
  if (!accepts_input(hwnd) || index == items.selected()) return;
  items.select(index);
  if (style_of(hwnd) & LBS_NOTIFY) notify_parent(hwnd, LBN_SELCHANGE);
}

}  // namespace

LRESULT CALLBACK listbox_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // wParam is read as a signed 32-bit value so that an index of -1 stays -1 instead of becoming a
  // huge positive number: 0xFFFFFFFF becomes int32 -1, then LONG_PTR -1, which valid() rejects.
  const LONG_PTR index = static_cast<LONG_PTR>(static_cast<int32_t>(wParam));
  switch (msg) {
    case WM_NCDESTROY:
      list_states().drop(hwnd);
      return 0;
    case LB_ADDSTRING:
      // LBS_SORT is passed on as add's sorting flag; the reply is whatever add returns.
      return list_states().get(hwnd)->add(text_arg(lParam), style_of(hwnd) & LBS_SORT);
    case LB_INSERTSTRING:
      return list_states().get(hwnd)->insert(index, text_arg(lParam));
    case LB_DELETESTRING:
      return list_states().get(hwnd)->remove(index);
    case LB_RESETCONTENT:
      list_states().get(hwnd)->clear();
      return LB_OKAY;
    case LB_GETCOUNT:
      return list_states().get(hwnd)->count();
    case LB_GETCURSEL:
      return list_states().get(hwnd)->selected();
    case LB_SETCURSEL: {
      auto s = list_states().get(hwnd);
      // select is called before the index is checked, and the reply depends only on valid(), so
      // asking for -1 returns LB_ERR whatever select made of it.
      s->select(index);
      return s->valid(index) ? index : LB_ERR;
    }
    case LB_GETTEXT: {
      auto s = list_states().get(hwnd);
      if (!s->valid(index) || !lParam) return LB_ERR;
      const std::string& t = s->at(static_cast<int>(index)).text;
      // max is the text's size plus one, so copy_out never shortens the text and returns its full
      // length; the caller's buffer must hold LB_GETTEXTLEN + 1 bytes.
      return copy_out(t, lParam, t.size() + 1);
    }
    case LB_GETTEXTLEN: {
      auto s = list_states().get(hwnd);
      return s->valid(index) ? static_cast<LRESULT>(s->at(static_cast<int>(index)).text.size())
                             : LB_ERR;
    }
    case LB_FINDSTRING:
      // index is where the search starts; the last argument picks a whole-text match over a prefix
      // match.
      return list_states().get(hwnd)->find(index, text_arg(lParam), false);
    case LB_FINDSTRINGEXACT:
      return list_states().get(hwnd)->find(index, text_arg(lParam), true);
    case LB_SELECTSTRING: {
      auto s = list_states().get(hwnd);
      int found = s->find(index, text_arg(lParam), false);
      // A prefix match is selected without notifying the parent; the reply is the found index, or
      // find's negative result when nothing matched.
      if (found >= 0) s->select(found);
      return found;
    }
    case LB_GETITEMDATA: {
      auto s = list_states().get(hwnd);
      return s->valid(index) ? s->at(static_cast<int>(index)).data : LB_ERR;
    }
    case LB_SETITEMDATA: {
      auto s = list_states().get(hwnd);
      if (!s->valid(index)) return LB_ERR;
      s->at(static_cast<int>(index)).data = lParam;
      return LB_OKAY;
    }
    case VZ_LIST_CHOOSE: {
      auto s = list_states().get(hwnd);
      // wParam is checked before it reaches choose_item, so only an existing index can become a
      // user's choice.
      if (s->valid(static_cast<LONG_PTR>(wParam))) choose_item(hwnd, *s, static_cast<int>(wParam));
      return 0;
    }
    case WM_KEYDOWN: {
      auto s = list_states().get(hwnd);
      // For keys that do not navigate, index_for_key gives the current selection, so choose_item
      // sees no change and does nothing.
      choose_item(hwnd, *s, index_for_key(*s, wParam));
      return 0;
    }
    case WM_CHAR: {
      auto s = list_states().get(hwnd);
      choose_item(hwnd, *s, index_for_char(*s, wParam));
      return 0;
    }
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace vz::controls
