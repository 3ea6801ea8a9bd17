// Popup menus while they are open: what each menu window holds, as its tracking thread
// told it, for every process to list; picks and dismissals, checked here and posted to
// the menu's window.
#pragma once

#include <cstdint>
#include <map>

#include "protocol/protocol.h"
#include "station/connections.h"
#include "station/display_area.h"
#include "station/monitor_area.h"
#include "station/window_table.h"

namespace vz::station {

class MenuArea {
 public:
  MenuArea(Connections& conns, WindowTable& windows, MonitorArea& monitors, DisplayArea& displays)
      : conns_(conns), windows_(windows), monitors_(monitors), displays_(displays) {}

  uint32_t handle(Conn&, const proto::MenuShow&, proto::Empty&);
  uint32_t handle(Conn&, const proto::MenuClose&, proto::Empty&);
  uint32_t handle(Conn&, const proto::ListMenus&, proto::MenuList&);
  uint32_t handle(Conn&, const proto::MenuPick&, proto::Empty&);
  uint32_t handle(Conn&, const proto::MenuDismiss&, proto::Empty&);

  // A thread's menus end with it.
  void thread_gone(uint32_t conn);

 private:
  struct Open {
    proto::MenuRecord menu;
    uint32_t conn = 0;    // the tracking thread's
    bool ending = false;  // picked or dismissed: the thread is closing it
  };

  // The open menu of a window that still exists; null otherwise.
  Open* find(uint32_t hwnd);
  // Asks the tracking thread to close its menu.
  void end(Open& open, uint32_t id, bool picked);
  void show(uint32_t event, const Conn& by, const Open& open, uint32_t id, const std::string& text);

  Connections& conns_;
  WindowTable& windows_;
  MonitorArea& monitors_;
  DisplayArea& displays_;
  std::map<uint32_t, Open> menus_;  // by menu window; handles grow, so this is oldest first
};

}  // namespace vz::station
