// Messages the station sends on its own (device, session and power notices): queued
// as SentMessage packets, answered by SentReply packets on the receiver's own
// connection, and given up on when the receiver dies or takes too long.
#include <algorithm>

#include "station/server.h"

namespace vz::station {

namespace {
// How long a window may take to answer a notice before the station stops waiting.
constexpr uint64_t kStationSendTimeoutMs = 5000;
}  // namespace

void Server::send_from_station(uint32_t hwnd, uint32_t msg, uint64_t wparam, uint64_t lparam,
                               std::vector<uint8_t> record, SendDone done) {
  Window* w = windows_.find(hwnd);
  Conn* c = w ? find_conn(w->rec.conn) : nullptr;
  if (!c) {
    if (done) done(false, 0);
    return;
  }
  proto::SentMessage m;
  m.id = next_station_send_++;
  m.from_conn = proto::kFromStation;
  m.hwnd = hwnd;
  m.msg = msg;
  m.wparam = wparam;
  m.lparam = lparam;
  if (!record.empty()) {
    m.marshal = proto::kMarshalRecord;
    m.data = std::move(record);
  }
  station_sends_[m.id] =
      StationSend{c->id, monotonic_ms() + kStationSendTimeoutMs, std::move(done)};
  queue(*c, transport::frame(m));
}

void Server::on_sent_reply(Conn& c, const Packet& p) {
  proto::SentReply r;
  if (!p.decode(r)) return;
  auto it = station_sends_.find(r.id);
  // Only the connection the message went to may answer it.
  if (it == station_sends_.end() || it->second.conn != c.id) return;
  SendDone done = std::move(it->second.done);
  station_sends_.erase(it);
  if (done) done(r.handled != 0, r.result);
}

void Server::expire_station_sends() {
  uint64_t now = monotonic_ms();
  std::vector<SendDone> late;
  for (auto it = station_sends_.begin(); it != station_sends_.end();) {
    if (it->second.deadline_ms > now) {
      ++it;
      continue;
    }
    late.push_back(std::move(it->second.done));
    it = station_sends_.erase(it);
  }
  for (auto& done : late)
    if (done) done(false, 0);
}

int Server::next_deadline_ms(int idle_ms) {
  uint64_t now = monotonic_ms();
  uint64_t wait = static_cast<uint64_t>(idle_ms);
  for (const auto& [id, s] : station_sends_)
    wait = std::min(wait, s.deadline_ms > now ? s.deadline_ms - now : 0);
  return static_cast<int>(wait);
}

void Server::forget_station_sends_to(uint32_t conn) {
  std::vector<SendDone> orphaned;
  for (auto it = station_sends_.begin(); it != station_sends_.end();) {
    if (it->second.conn != conn) {
      ++it;
      continue;
    }
    orphaned.push_back(std::move(it->second.done));
    it = station_sends_.erase(it);
  }
  for (auto& done : orphaned)
    if (done) done(false, 0);
}

}  // namespace vz::station
