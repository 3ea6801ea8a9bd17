/*
 * Tracks the connections attached as displays and pushes DisplayEvent packets to them. The count
 * hook hears the number of displays after every attach and after each detach that removed one.
 * When a display's waiting bytes would pass kDisplayBacklogBytes, events for it stop and it is
 * marked resync. Once its backlog has drained, drained queues one kDisplayResync event and normal
 * events resume.
 */
#include "station/display_area.h"

#include "station/errors.h"

namespace vz::station {

uint32_t DisplayArea::handle(Conn& c, const proto::DisplayAttach&, proto::Empty&) {
  // A second attach keeps the existing state, but the count hook is still called.
  displays_.try_emplace(c.id);
  counted();
  return 0;
}

void DisplayArea::thread_gone(uint32_t conn) {
  if (displays_.erase(conn)) counted();
}

void DisplayArea::counted() {
  if (count_hook_) count_hook_(static_cast<uint32_t>(displays_.size()));
}

bool DisplayArea::on_control(Conn&, const Packet& p,
                             const std::function<bool(uint32_t hwnd)>& sender_owns) {
  proto::ControlChanged m;
  if (!p.decode(m)) return false;
  // Only the process a control lives in can say it changed; another's word is dropped.
  if (sender_owns(m.hwnd)) changed(proto::kDisplayControl, m.hwnd);
  return true;
}

void DisplayArea::changed(proto::DisplayChange change, uint32_t hwnd) {
  if (displays_.empty()) return;
  // Framed once; the same bytes are queued to every display, and a connection already gone is
  // skipped.
  const std::vector<uint8_t> framed = transport::frame(proto::DisplayEvent{change, hwnd});
  for (auto& [id, d] : displays_) {
    Conn* c = conns_.find(id);
    if (!c || d.resync) continue;
    if (c->outbox_bytes + framed.size() > kDisplayBacklogBytes) {
      d.resync = true;
      continue;
    }
    conns_.queue(*c, framed);
  }
}

void DisplayArea::drained(Conn& c) {
  auto it = displays_.find(c.id);
  if (it == displays_.end() || !it->second.resync) return;
  // Cleared first, so the events that follow reach this display again.
  it->second.resync = false;
  conns_.queue(c, transport::frame(proto::DisplayEvent{proto::kDisplayResync, 0}));
}

}  // namespace vz::station
