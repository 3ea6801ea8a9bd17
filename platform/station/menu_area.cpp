/*
 * Keeps each open popup menu, keyed by its menu window, as the thread owning that window reports
 * it, and lets any connection list, pick or dismiss it. A MenuShow records the menu, and the
 * record is dropped when that thread sends MenuClose. A pick or dismissal is checked against the
 * record, shown to monitors and posted to the window's thread as a menu-end message. Records whose
 * window is gone are pruned when a pick or dismissal looks them up and when menus are listed, and
 * thread_gone drops all of a connection's records.
 */
#include "station/menu_area.h"

#include "protocol/station_dir.h"
#include "station/errors.h"
#include "station/limits.h"

namespace vz::station {

namespace {

bool valid_items(const std::vector<proto::MenuItemRecord>& items) {
  if (items.size() > proto::kMaxMenuItems) return false;
  for (const proto::MenuItemRecord& item : items)
    if (item.text.size() > kMaxName) return false;
  return true;
}

// Separators and disabled items are never returned, so they can neither be picked nor reported as
// picked on close.
const proto::MenuItemRecord* pickable(const proto::MenuRecord& menu, uint32_t id) {
  for (const proto::MenuItemRecord& item : menu.items)
    if (item.id == id && !item.separator && item.enabled) return &item;
  return nullptr;
}

// "&Setup|&About|-|E&xit": a menu's items in one line for the monitors.
std::string item_texts(const proto::MenuRecord& menu) {
  std::string out;
  for (const proto::MenuItemRecord& item : menu.items)
    out += (out.empty() ? "" : "|") + (item.separator ? std::string("-") : item.text);
  return out;
}

}  // namespace

// Because stale records are erased here, a pick or dismissal aimed at a destroyed window fails as
// an invalid handle and also frees the record.
MenuArea::Open* MenuArea::find(uint32_t hwnd) {
  auto it = menus_.find(hwnd);
  if (it == menus_.end()) return nullptr;
  if (!windows_.find(hwnd)) {  // its window went without the thread saying so
    menus_.erase(it);
    return nullptr;
  }
  return &it->second;
}

void MenuArea::show(uint32_t event, const Conn& by, const Open& open, uint32_t id,
                    const std::string& text) {
  // Only opening and closing change what a display shows; picks and dismissals reach monitors
  // alone.
  if (event == proto::kMenuOpened || event == proto::kMenuClosed)
    displays_.changed(proto::kDisplayMenu, open.menu.hwnd);
  if (!monitors_.watching()) return;
  proto::WatchEvent e;
  e.kind = proto::kWatchMenu;
  e.event = event;
  e.from = monitors_.thread(by);
  e.to = monitors_.window(open.menu.hwnd);
  e.wparam = open.menu.owner;
  e.id = id;
  e.text = text;
  monitors_.show(std::move(e));
}

uint32_t MenuArea::handle(Conn& c, const proto::MenuShow& req, proto::Empty&) {
  const proto::MenuRecord& menu = req.menu;
  Window* w = windows_.find(menu.hwnd);
  if (!w) return kErrorInvalidWindowHandle;
  // Only the thread that owns a menu window says what it holds.
  if (w->rec.conn != c.id || w->rec.class_name != proto::kMenuClass) return kErrorAccessDenied;
  if (!windows_.find(menu.owner)) return kErrorInvalidWindowHandle;
  // A window that already has a menu recorded is refused, so an open menu's contents cannot be
  // replaced until its thread closes it.
  if (!valid_items(menu.items) || menus_.count(menu.hwnd)) return kErrorInvalidParameter;
  Open& open = menus_[menu.hwnd];
  open.menu = menu;
  // The pid and tid come from the connection rather than the request, so a thread cannot claim
  // another process's menu.
  open.menu.pid = static_cast<uint32_t>(c.pid);
  open.menu.tid = c.tid;
  open.conn = c.id;
  show(proto::kMenuOpened, c, open, 0, item_texts(open.menu));
  return 0;
}

uint32_t MenuArea::handle(Conn& c, const proto::MenuClose& req, proto::Empty&) {
  auto it = menus_.find(req.hwnd);
  if (it == menus_.end() || it->second.conn != c.id) return kErrorInvalidWindowHandle;
  // The picked id is reported only when it names a pickable item; otherwise the close is shown
  // with id 0 and empty text.
  const proto::MenuItemRecord* item = pickable(it->second.menu, req.picked);
  show(proto::kMenuClosed, c, it->second, item ? req.picked : 0, item ? item->text : "");
  menus_.erase(it);
  return 0;
}

uint32_t MenuArea::handle(Conn&, const proto::ListMenus&, proto::MenuList& rep) {
  std::erase_if(menus_, [&](const auto& entry) { return !windows_.find(entry.first); });
  for (const auto& [hwnd, open] : menus_) rep.menus.push_back(open.menu);
  return 0;
}

void MenuArea::end(Open& open, uint32_t id, bool picked) {
  // This is set before the window check, so later picks and dismissals are refused even when no
  // message could be posted.
  open.ending = true;
  Window* w = windows_.find(open.menu.hwnd);
  if (!w) return;
  proto::PostedMessage msg;
  msg.hwnd = open.menu.hwnd;
  msg.msg = proto::kMenuEndMessage;
  msg.wparam = id;
  msg.lparam = picked ? 1 : 0;
  msg.time = static_cast<uint32_t>(monotonic_ms());
  // The message goes to the connection that owns the menu window; lparam 1 marks a pick and 0 a
  // dismissal, which carries id 0.
  conns_.queue(w->rec.conn, transport::frame(msg));
}

uint32_t MenuArea::handle(Conn& c, const proto::MenuPick& req, proto::Empty&) {
  Open* open = find(req.hwnd);
  if (!open || open->ending) return kErrorInvalidWindowHandle;
  const proto::MenuItemRecord* item = pickable(open->menu, req.id);
  if (!item) return kErrorInvalidParameter;
  show(proto::kMenuPicked, c, *open, req.id, item->text);
  end(*open, req.id, true);
  return 0;
}

uint32_t MenuArea::handle(Conn& c, const proto::MenuDismiss& req, proto::Empty&) {
  Open* open = find(req.hwnd);
  if (!open || open->ending) return kErrorInvalidWindowHandle;
  show(proto::kMenuDismissed, c, *open, 0, "");
  end(*open, 0, false);
  return 0;
}

void MenuArea::thread_gone(uint32_t conn) {
  std::erase_if(menus_, [conn](const auto& entry) { return entry.second.conn == conn; });
}

}  // namespace vz::station
