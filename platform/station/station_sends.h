// Messages the station sends on its own (device, session and power notices). The
// station cannot block, so each send is a SentMessage packet now and a callback when
// the SentReply comes on the receiver's own connection, the receiver's thread ends, or
// the time runs out (then answered is false).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "station/connections.h"
#include "station/monitor_area.h"
#include "station/window_table.h"

namespace vz::station {

class StationSends {
 public:
  using Done = std::function<void(bool answered, int64_t result)>;

  StationSends(Connections& conns, WindowTable& windows, MonitorArea& monitors)
      : conns_(conns), windows_(windows), monitors_(monitors) {}

  // Sends msg to the window; record, when given, travels as the lParam's record.
  void send(uint32_t hwnd, uint32_t msg, uint64_t wparam, uint64_t lparam,
            std::vector<uint8_t> record, Done done = {});
  void on_reply(Conn& c, const Packet& p);
  // Gives up on the sends whose time has run out.
  void expire();
  // How long the station may wait for events before the next send runs out.
  int next_deadline_ms(int idle_ms) const;
  // The thread is gone: its sends are given up on.
  void thread_gone(uint32_t conn);

 private:
  struct Pending {
    uint32_t conn = 0;
    uint64_t deadline_ms = 0;
    Done done;
  };
  // Removes the sends that match and then tells their callers.
  template <typename Pred>
  void give_up(Pred matches);

  Connections& conns_;
  WindowTable& windows_;
  MonitorArea& monitors_;
  std::map<uint64_t, Pending> pending_;
  uint64_t next_id_ = 1;
};

}  // namespace vz::station
