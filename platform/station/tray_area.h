// The notification area: icons keyed by owner window and id.
#pragma once

#include <cstdint>
#include <vector>

#include "protocol/protocol.h"
#include "station/connections.h"
#include "station/window_table.h"

namespace vz::station {

class TrayArea {
 public:
  explicit TrayArea(WindowTable& windows) : windows_(windows) {}

  uint32_t handle(Conn&, const proto::TrayIcon&, proto::Empty&);
  uint32_t handle(Conn&, const proto::ListTray&, proto::TrayList&);

 private:
  WindowTable& windows_;
  std::vector<proto::TrayRecord> icons_;  // in the order icons were added
};

}  // namespace vz::station
