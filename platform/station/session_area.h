// Session-change notices (WTSRegisterSessionNotification) and power events.
#pragma once

#include <cstdint>
#include <map>

#include "protocol/protocol.h"
#include "station/connections.h"
#include "station/monitor_area.h"
#include "station/station_sends.h"
#include "station/window_table.h"

namespace vz::station {

// Holds session registrations keyed by window; the window table checks who owns a window, and
// StationSends delivers the notices.
class SessionArea {
 public:
  SessionArea(WindowTable& windows, StationSends& sends, MonitorArea& monitors)
      : windows_(windows), sends_(sends), monitors_(monitors) {}

  uint32_t handle(Conn&, const proto::SessionNotify&, proto::Empty&);
  uint32_t handle(Conn&, const proto::RaiseSession&, proto::Empty&);
  uint32_t handle(Conn&, const proto::RaisePower&, proto::Empty&);

  void thread_gone(uint32_t conn);

 private:
  struct Registered {
    uint32_t conn = 0;
    uint32_t flags = 0;  // NOTIFY_FOR_ALL_SESSIONS or not
  };

  WindowTable& windows_;
  StationSends& sends_;
  MonitorArea& monitors_;
  // One entry per window. Each entry records the connection that made it, so thread_gone() can
  // erase all of that connection's entries.
  std::map<uint32_t, Registered> registered_;  // by window
};

}  // namespace vz::station
