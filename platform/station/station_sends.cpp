#include "station/station_sends.h"

#include <algorithm>

#include "protocol/station_dir.h"

namespace vz::station {

namespace {
// How long a window may take to answer a notice before the station stops waiting.
constexpr uint64_t kStationSendTimeoutMs = 5000;
}  // namespace

void StationSends::send(uint32_t hwnd, uint32_t msg, uint64_t wparam, uint64_t lparam,
                        std::vector<uint8_t> record, Done done) {
  Window* w = windows_.find(hwnd);
  Conn* c = w ? conns_.find(w->rec.conn) : nullptr;
  if (!c) {
    if (done) done(false, 0);
    return;
  }
  proto::SentMessage m;
  m.id = next_id_++;
  m.from_conn = proto::kFromStation;
  m.hwnd = hwnd;
  m.msg = msg;
  m.wparam = wparam;
  m.lparam = lparam;
  m.data = std::move(record);
  pending_[m.id] = Pending{c->id, monotonic_ms() + kStationSendTimeoutMs, std::move(done)};
  conns_.queue(*c, transport::frame(m));
}

void StationSends::on_reply(Conn& c, const Packet& p) {
  proto::SentReply r;
  if (!p.decode(r)) return;
  auto it = pending_.find(r.id);
  // Only the connection the message went to may answer it.
  if (it == pending_.end() || it->second.conn != c.id) return;
  Done done = std::move(it->second.done);
  pending_.erase(it);
  if (done) done(r.handled != 0, r.result);
}

template <typename Pred>
void StationSends::give_up(Pred matches) {
  // Callbacks may send again, so they run once the map is left alone.
  std::vector<Done> dropped;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (!matches(it->second)) {
      ++it;
      continue;
    }
    dropped.push_back(std::move(it->second.done));
    it = pending_.erase(it);
  }
  for (auto& done : dropped)
    if (done) done(false, 0);
}

void StationSends::expire() {
  uint64_t now = monotonic_ms();
  give_up([now](const Pending& s) { return s.deadline_ms <= now; });
}

void StationSends::thread_gone(uint32_t conn) {
  give_up([conn](const Pending& s) { return s.conn == conn; });
}

int StationSends::next_deadline_ms(int idle_ms) const {
  uint64_t now = monotonic_ms();
  uint64_t wait = static_cast<uint64_t>(idle_ms);
  for (const auto& [id, s] : pending_)
    wait = std::min(wait, s.deadline_ms > now ? s.deadline_ms - now : 0);
  return static_cast<int>(wait);
}

}  // namespace vz::station
