// Popup menus. A menu is this process's list of items; TrackPopupMenu shows it as a
// popup-menu window ("#32768") of the calling thread, tells the station what it holds,
// and handles the thread's messages until the station posts the menu's end (a pick or
// a dismissal, checked there) to that window.
#include "protocol/menus.h"

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "client/process_state.h"
#include "client/thread_queue.h"
#include "user/controls/controls.h"
#include "winerror.h"
#include "winuser.h"

using vz::client::handle_value;
using vz::client::ThreadQueue;
namespace proto = vz::proto;

namespace {

struct Menu {
  std::vector<proto::MenuItemRecord> items;
};

// The menus this process made; a handle is valid while its menu is here.
struct Menus {
  std::mutex mu;
  std::set<Menu*> live;
};
Menus& menus() {
  static auto* m = new Menus;
  return *m;
}

// Runs f on the menu under the lock; false (and the last error) for a bad handle.
template <typename F>
bool with_menu(HMENU handle, F f) {
  auto* menu = reinterpret_cast<Menu*>(handle);
  std::lock_guard lock(menus().mu);
  if (!menus().live.count(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return false;
  }
  f(*menu);
  return true;
}

// The item named by command id, or by position with MF_BYPOSITION.
proto::MenuItemRecord* item_of(Menu& menu, UINT item, UINT flags) {
  if (flags & MF_BYPOSITION) return item < menu.items.size() ? &menu.items[item] : nullptr;
  for (proto::MenuItemRecord& i : menu.items)
    if (!i.separator && i.id == item) return &i;
  return nullptr;
}

// The calling thread's open menu.
struct Tracking {
  HWND window = nullptr;
  std::vector<proto::MenuItemRecord> items;
  bool ended = false;
  uint32_t picked = 0;
};
thread_local Tracking* t_tracking = nullptr;

bool pickable(const std::vector<proto::MenuItemRecord>& items, uint32_t id) {
  for (const proto::MenuItemRecord& item : items)
    if (item.id == id && !item.separator && item.enabled) return true;
  return false;
}

template <typename Req>
bool ask(const Req& req) {
  ThreadQueue* q = ThreadQueue::current();
  typename Req::Reply rep;
  if (!q) return false;
  if (uint32_t err = q->call(req, rep)) {
    SetLastError(err);
    return false;
  }
  return true;
}

constexpr int kItemHeight = 20;
constexpr int kMenuWidth = 160;

}  // namespace

namespace vz::controls {

// The end of the menu, posted by the station: a pick of an item the menu holds, or a
// dismissal. Anything else this window is sent is the default procedure's.
LRESULT CALLBACK menu_window_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != proto::kMenuEndMessage) return DefWindowProcA(hwnd, msg, wParam, lParam);
  Tracking* t = t_tracking;
  if (!t || t->window != hwnd || t->ended) return 0;
  const auto id = static_cast<uint32_t>(wParam);
  if (lParam != 0 && !pickable(t->items, id)) return 0;
  t->ended = true;
  t->picked = lParam != 0 ? id : 0;
  return 0;
}

}  // namespace vz::controls

extern "C" {

HMENU CreatePopupMenu(void) {
  auto* menu = new Menu;
  std::lock_guard lock(menus().mu);
  menus().live.insert(menu);
  return reinterpret_cast<HMENU>(menu);
}

BOOL DestroyMenu(HMENU handle) {
  auto* menu = reinterpret_cast<Menu*>(handle);
  {
    std::lock_guard lock(menus().mu);
    if (!menus().live.erase(menu)) {
      SetLastError(ERROR_INVALID_MENU_HANDLE);
      return FALSE;
    }
  }
  delete menu;
  return TRUE;
}

BOOL IsMenu(HMENU handle) {
  std::lock_guard lock(menus().mu);
  return menus().live.count(reinterpret_cast<Menu*>(handle)) ? TRUE : FALSE;
}

BOOL AppendMenuA(HMENU handle, UINT flags, UINT_PTR id, LPCSTR text) {
  // Submenus are not kept: a popup menu here is one level of items.
  if ((flags & MF_POPUP) || (!(flags & MF_SEPARATOR) && !text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  proto::MenuItemRecord item;
  item.separator = (flags & MF_SEPARATOR) ? 1 : 0;
  item.text = item.separator ? "" : text;
  item.id = item.separator ? 0 : static_cast<uint32_t>(id);
  item.checked = (flags & MF_CHECKED) ? 1 : 0;
  item.enabled = (flags & (MF_GRAYED | MF_DISABLED)) ? 0 : 1;
  bool full = false;
  bool ok = with_menu(handle, [&](Menu& m) {
    full = m.items.size() >= proto::kMaxMenuItems;
    if (!full) m.items.push_back(item);
  });
  if (full) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return ok && !full ? TRUE : FALSE;
}

int GetMenuItemCount(HMENU handle) {
  int count = -1;
  with_menu(handle, [&](Menu& m) { count = static_cast<int>(m.items.size()); });
  return count;
}

UINT GetMenuItemID(HMENU handle, int position) {
  UINT id = static_cast<UINT>(-1);
  with_menu(handle, [&](Menu& m) {
    if (position >= 0 && static_cast<size_t>(position) < m.items.size() &&
        !m.items[static_cast<size_t>(position)].separator)
      id = m.items[static_cast<size_t>(position)].id;
  });
  return id;
}

DWORD CheckMenuItem(HMENU handle, UINT item, UINT check) {
  DWORD previous = static_cast<DWORD>(-1);
  with_menu(handle, [&](Menu& m) {
    if (proto::MenuItemRecord* i = item_of(m, item, check)) {
      previous = i->checked ? MF_CHECKED : MF_UNCHECKED;
      i->checked = (check & MF_CHECKED) ? 1 : 0;
    }
  });
  return previous;
}

BOOL EnableMenuItem(HMENU handle, UINT item, UINT enable) {
  BOOL previous = -1;
  with_menu(handle, [&](Menu& m) {
    if (proto::MenuItemRecord* i = item_of(m, item, enable)) {
      previous = i->enabled ? MF_ENABLED : MF_GRAYED;
      i->enabled = (enable & (MF_GRAYED | MF_DISABLED)) ? 0 : 1;
    }
  });
  return previous;
}

BOOL TrackPopupMenu(HMENU handle, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  std::vector<proto::MenuItemRecord> items;
  if (!with_menu(handle, [&](Menu& m) { items = m.items; })) return FALSE;
  if (!IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (t_tracking) {
    SetLastError(ERROR_POPUP_ALREADY_ACTIVE);
    return FALSE;
  }
  const int height = kItemHeight * static_cast<int>(items.size() ? items.size() : 1);
  HWND window = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, proto::kMenuClass, "",
                                WS_POPUP | WS_VISIBLE, x, y, kMenuWidth, height, owner, nullptr,
                                nullptr, nullptr);
  if (!window) return FALSE;
  proto::MenuShow show;
  show.menu.hwnd = handle_value(window);
  show.menu.owner = handle_value(owner);
  show.menu.x = x;
  show.menu.y = y;
  show.menu.items = items;
  if (!ask(show)) {
    DestroyWindow(window);
    return FALSE;
  }
  Tracking t{window, std::move(items)};
  t_tracking = &t;
  MSG m;
  while (!t.ended) {
    const BOOL got = GetMessageA(&m, nullptr, 0, 0);
    if (got == -1) break;  // the station is gone
    if (got == 0) {
      // The thread is asked to end: the menu goes, the request stays for its loop.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
    if (!IsWindow(window)) break;
  }
  t_tracking = nullptr;
  ask(proto::MenuClose{handle_value(window), t.picked});
  DestroyWindow(window);
  if (t.picked && !(flags & (TPM_RETURNCMD | TPM_NONOTIFY)))
    PostMessageA(owner, WM_COMMAND, MAKEWPARAM(t.picked, 0), 0);
  return (flags & TPM_RETURNCMD) ? static_cast<BOOL>(t.picked) : TRUE;
}

BOOL EndMenu(void) {
  if (!t_tracking) return FALSE;
  t_tracking->ended = true;
  t_tracking->picked = 0;
  // The loop may be waiting for a message: this one wakes it.
  PostMessageA(t_tracking->window, WM_NULL, 0, 0);
  return TRUE;
}

}  // extern "C"
