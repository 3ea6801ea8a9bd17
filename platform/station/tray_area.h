// The notification area: icons keyed by owner window and id.
#pragma once

#include <cstdint>
#include <vector>

#include "protocol/protocol.h"
#include "station/connections.h"
#include "station/display_area.h"
#include "station/monitor_area.h"
#include "station/window_table.h"

namespace vz::station {

class TrayArea {
 public:
  TrayArea(WindowTable& windows, MonitorArea& monitors, DisplayArea& displays)
      : windows_(windows), monitors_(monitors), displays_(displays) {}

  uint32_t handle(Conn&, const proto::TrayIcon&, proto::Empty&);
  uint32_t handle(Conn&, const proto::ListTray&, proto::TrayList&);

 private:
  // Shows a change that was made to the displays and the monitors.
  uint32_t shown(uint8_t op, const proto::TrayRecord& icon);

  WindowTable& windows_;
  MonitorArea& monitors_;
  DisplayArea& displays_;
  std::vector<proto::TrayRecord> icons_;  // in the order icons were added
};

}  // namespace vz::station
