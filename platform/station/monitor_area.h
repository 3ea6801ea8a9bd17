// Monitors (vzctl monitor): the connections that watch what crosses the station, the
// watch flag that tells every sender whether anyone watches, and the events they are
// shown. The other areas describe what they see with the helpers here; a thread's own
// report of a message between threads arrives as a WatchedMessage packet.
#pragma once

#include <cstdint>
#include <set>

#include "protocol/protocol.h"
#include "protocol/sealed_memory.h"
#include "station/connections.h"
#include "station/station_log.h"
#include "station/window_table.h"

namespace vz::station {

// Events a monitor that reads too slowly may have waiting before later ones are lost
// (and counted, so it is told how many).
inline constexpr size_t kWatchBacklog = 4096;

class MonitorArea {
 public:
  MonitorArea(Connections& conns, WindowTable& windows, StationLog& log)
      : conns_(conns), windows_(windows), log_(log) {}

  // Makes the watch flag, a sealed memory file that every thread is handed with its
  // Hello and can only read; returns an empty string or why it could not.
  std::string make_flag();
  // A copy of the flag's file for one client; empty when out of descriptors.
  Fd share_flag() const;

  uint32_t handle(Conn&, const proto::MonitorAttach&, proto::Empty&);
  // A thread's report of a message it sent or posted; false when it is garbled.
  bool on_report(Conn& c, const Packet& p);
  void thread_gone(uint32_t conn);

  // Whether anyone watches: events are worth making only then.
  bool watching() const { return !monitors_.empty(); }
  // Shows the event to every monitor (seq and time are filled in here).
  void show(proto::WatchEvent e);
  // Shows an event that the thread of c raised (a session change, a power event).
  void show_raised(proto::WatchKind kind, const Conn& c, uint32_t event, uint32_t id,
                   uint64_t value);

  // The sides of a message: a window with its class and process, the thread of a
  // connection (with its first top-level window, if it has one), the station itself.
  proto::WatchParty window(uint32_t hwnd);
  proto::WatchParty thread(const Conn& c);
  static proto::WatchParty station();

 private:
  void set_flag();

  Connections& conns_;
  WindowTable& windows_;
  StationLog& log_;
  std::set<uint32_t> monitors_;
  std::map<uint32_t, uint32_t> lost_;  // by monitor: events it missed since its last one
  Fd flag_fd_;
  SharedMapping flag_memory_;
  proto::WatchFlag* flag_ = nullptr;
  uint64_t seq_ = 0;
};

}  // namespace vz::station
