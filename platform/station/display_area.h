// Displays (vz-display): the connections that show the station's windows on a real
// desktop, and the changes they are told of. The other areas call changed(); a display
// that reads too slowly loses events rather than making the station hold more for it,
// and once it has caught up it is told to read everything again (kDisplayResync).
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "protocol/protocol.h"
#include "station/connections.h"

namespace vz::station {

// Bytes of events a display may have waiting in the station before later ones are
// dropped: some ten thousand changes, far below the bound that drops a connection.
inline constexpr size_t kDisplayBacklogBytes = 256u << 10;

class DisplayArea {
 public:
  explicit DisplayArea(Connections& conns) : conns_(conns) {
    conns_.on_drained([this](Conn& c) { drained(c); });
  }
  // Told how many displays are attached whenever that changes (the watch flag).
  void on_count(std::function<void(uint32_t)> hook) { count_hook_ = std::move(hook); }

  uint32_t handle(Conn&, const proto::DisplayAttach&, proto::Empty&);
  // A control's word that its state changed, passed on when the sender owns the
  // window; false when it is garbled.
  bool on_control(Conn& c, const Packet& p, const std::function<bool(uint32_t hwnd)>& sender_owns);
  void thread_gone(uint32_t conn);

  bool attached() const { return !displays_.empty(); }
  // Tells every display of a change.
  void changed(proto::DisplayChange change, uint32_t hwnd);

 private:
  struct Display {
    bool resync = false;  // events were dropped since it last caught up
  };
  void drained(Conn& c);
  void counted();

  Connections& conns_;
  std::map<uint32_t, Display> displays_;  // by connection
  std::function<void(uint32_t)> count_hook_;
};

}  // namespace vz::station
