// Popup menus while they are open. TrackPopupMenu shows a menu as a popup-menu window
// (class "#32768") of the tracking thread and tells the station what it holds, so that
// any process (vzctl menu, a display) can list the open menus and pick an item or
// dismiss one. A pick or a dismissal reaches the tracking thread as kMenuEndMessage
// posted to the menu's window; the thread closes the menu and notifies its owner.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/basics.h"

namespace vz::proto {

// The class of a popup-menu window.
inline constexpr const char* kMenuClass = "#32768";
// Posted by the station to a menu's window: wParam the item id picked, lParam 1 for a
// pick and 0 for a dismissal.
inline constexpr uint32_t kMenuEndMessage = 0x01EF;
// Items one menu may hold.
inline constexpr size_t kMaxMenuItems = 256;

struct MenuItemRecord {
  std::string text;  // as the program gave it, "&" marks included (ANSI code page)
  uint32_t id = 0;   // the command a pick sends its owner
  uint8_t separator = 0;
  uint8_t checked = 0;
  uint8_t enabled = 1;
  VZ_FIELDS(text, id, separator, checked, enabled)
  bool operator==(const MenuItemRecord&) const = default;
};

struct MenuRecord {
  uint32_t hwnd = 0;   // the menu's window ("#32768")
  uint32_t owner = 0;  // the window told of a pick (WM_COMMAND)
  int32_t x = 0, y = 0;
  uint32_t pid = 0, tid = 0;  // the tracking thread
  std::vector<MenuItemRecord> items;
  VZ_FIELDS(hwnd, owner, x, y, pid, tid, items)
};

// The tracking thread's menu window holds these items (one record per window).
struct MenuShow {
  using Reply = Empty;
  MenuRecord menu;  // pid and tid are the station's to fill
  VZ_FIELDS(menu)
};
// The tracking thread closed its menu: `picked` is the item chosen, 0 for none.
struct MenuClose {
  using Reply = Empty;
  uint32_t hwnd = 0;
  uint32_t picked = 0;
  VZ_FIELDS(hwnd, picked)
};

struct MenuList {
  std::vector<MenuRecord> menus;
  VZ_FIELDS(menus)
};
// Every open menu, oldest first.
struct ListMenus {
  using Reply = MenuList;
  VZ_FIELDS()
};
// Picks an enabled item that is not a separator (ERROR_INVALID_PARAMETER otherwise).
struct MenuPick {
  using Reply = Empty;
  uint32_t hwnd = 0;
  uint32_t id = 0;
  VZ_FIELDS(hwnd, id)
};
struct MenuDismiss {
  using Reply = Empty;
  uint32_t hwnd = 0;
  VZ_FIELDS(hwnd)
};

}  // namespace vz::proto
