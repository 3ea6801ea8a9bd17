// Monitors (vzctl monitor): the connections that watch what crosses the station, the
// watch flag that tells every sender whether anyone watches, and the events they are
// shown, each through the monitor's own filter. The other areas describe what they see
// with the helpers here; a thread's own report of a message between threads arrives as a
// WatchedMessage packet.
#pragma once

#include <cstdint>
#include <map>

#include "protocol/protocol.h"
#include "protocol/sealed_memory.h"
#include "station/connections.h"
#include "station/station_log.h"
#include "station/window_table.h"

namespace vz::station {

// Bytes of events a monitor that reads too slowly may have waiting in the station
// (besides what its socket holds) before later ones are lost: well below the bound at
// which a connection that does not read is dropped. The lost ones are counted, and the
// monitor is told how many as soon as it has read what was waiting.
inline constexpr size_t kWatchBacklogBytes = 4u << 20;

class MonitorArea {
 public:
  MonitorArea(Connections& conns, WindowTable& windows, StationLog& log)
      : conns_(conns), windows_(windows), log_(log) {
    conns_.on_drained([this](Conn& c) { drained(c); });
  }

  // Makes the watch flag, a sealed memory file that every thread is handed with its
  // Hello and can only read; returns an empty string or why it could not.
  std::string make_flag();
  // A copy of the flag's file for one client; empty when out of descriptors.
  Fd share_flag() const;

  uint32_t handle(Conn&, const proto::MonitorAttach&, proto::Empty&);
  // A monitor that caught up hears of what it lost.
  void drained(Conn& c);
  // A thread's report of a message it sent or posted; false when it is garbled.
  bool on_report(Conn& c, const Packet& p);
  void thread_gone(uint32_t conn);

  // How many displays are attached, for the controls to read in the flag.
  void set_displays(uint32_t count);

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
  struct Monitor {
    proto::WatchFilter filter;
    uint64_t lost = 0;  // events it missed and has not been told of
  };
  void set_flag();
  static bool passes(const proto::WatchFilter& f, const proto::WatchEvent& e);
  void tell_lost(Conn& c, Monitor& m);

  Connections& conns_;
  WindowTable& windows_;
  StationLog& log_;
  std::map<uint32_t, Monitor> monitors_;  // by connection
  Fd flag_fd_;
  SharedMapping flag_memory_;
  proto::WatchFlag* flag_ = nullptr;
  uint64_t seq_ = 0;
};

}  // namespace vz::station
