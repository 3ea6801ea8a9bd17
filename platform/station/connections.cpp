#include "station/connections.h"

#include <malloc.h>
#include <sys/epoll.h>
#include <sys/socket.h>

#include "station/limits.h"

namespace vz::station {

Conn& Connections::add(Fd fd, pid_t pid) {
  uint32_t id = next_conn_++;
  Conn& c = conns_[id];
  c.id = id;
  c.pid = pid;
  c.fd = std::move(fd);
  poller_.watch(c.fd.get(), Poller::Source::kConn, id, EPOLLIN);
  return c;
}

Conn* Connections::find(uint32_t id) {
  auto it = conns_.find(id);
  return it == conns_.end() ? nullptr : &it->second;
}

Conn* Connections::find_thread(uint32_t tid) {
  for (auto& [id, c] : conns_)
    if (c.greeted && c.tid == tid) return &c;
  return nullptr;
}

std::set<uint32_t> Connections::remove(uint32_t id) {
  auto it = conns_.find(id);
  if (it == conns_.end()) return {};
  poller_.forget(it->second.fd.get());
  uncount_waiting(it->second, it->second.outbox_bytes);
  std::set<uint32_t> holders = std::move(it->second.holders);
  conns_.erase(it);
  for (auto& [oid, other] : conns_) other.holders.erase(id);
  return holders;
}

std::vector<uint32_t> Connections::of_process(pid_t pid) const {
  std::vector<uint32_t> ids;
  for (const auto& [id, c] : conns_)
    if (c.pid == pid) ids.push_back(id);
  return ids;
}

std::set<uint32_t> Connections::desktops() const {
  std::set<uint32_t> ids;
  for (const auto& [id, c] : conns_) ids.insert(c.desktop);
  return ids;
}

void Connections::queue(Conn& c, std::vector<uint8_t> bytes, std::vector<Fd> fds) {
  if (c.overflowed) return;
  if (c.outbox.empty()) {
    int raw[transport::kMaxFds];
    for (size_t i = 0; i < fds.size() && i < transport::kMaxFds; ++i) raw[i] = fds[i].get();
    if (transport::send_packet(c.fd.get(), bytes, raw, fds.size(), true) !=
        transport::Result::kAgain)
      return;  // sent, or the peer is gone (its close will be seen as readable)
  }
  // The client has not read for a whole socket's worth: past any of the bounds it is
  // stuck or hostile, and the station will not hold more for it. A single packet may
  // wait alone beyond the connection's own bound, never beyond the others.
  const size_t more = bytes.size();
  if (!c.outbox.empty() && c.outbox_bytes + more > kMaxWaitingBytes) return overflow(c, "its own");
  if (waiting_for(c.pid) + more > kMaxWaitingBytesPerProcess) return overflow(c, "its process's");
  if (waiting_total_ + more > kMaxWaitingBytesTotal) return overflow(c, "the station's");
  c.outbox_bytes += bytes.size();
  count_waiting(c, bytes.size());
  c.outbox.push_back(Outgoing{std::move(bytes), std::move(fds)});
  flush(c);
}

void Connections::overflow(Conn& c, const char* bound) {
  log_.write("dropped a connection of pid " + std::to_string(c.pid) + " (" +
             escape_controls(c.program.empty() ? "?" : c.program) + "): it stopped reading, and " +
             std::to_string(c.outbox_bytes) + " bytes waiting for it passed " + bound + " bound");
  c.overflowed = true;
  uncount_waiting(c, c.outbox_bytes);
  std::deque<Outgoing>().swap(c.outbox);
  c.outbox_bytes = 0;
  ::shutdown(c.fd.get(), SHUT_RDWR);
  ::malloc_trim(0);  // the backlog goes back to the system, not only to the allocator
}

size_t Connections::waiting_for(pid_t pid) const {
  auto it = waiting_by_pid_.find(pid);
  return it == waiting_by_pid_.end() ? 0 : it->second;
}

void Connections::count_waiting(const Conn& c, size_t bytes) {
  waiting_by_pid_[c.pid] += bytes;
  waiting_total_ += bytes;
}

void Connections::uncount_waiting(const Conn& c, size_t bytes) {
  if (bytes == 0) return;
  auto it = waiting_by_pid_.find(c.pid);
  if (it != waiting_by_pid_.end() && (it->second -= bytes) == 0) waiting_by_pid_.erase(it);
  waiting_total_ -= bytes;
}

void Connections::queue(uint32_t conn, std::vector<uint8_t> bytes) {
  if (Conn* c = find(conn)) queue(*c, std::move(bytes));
}

void Connections::flush(Conn& c) {
  while (!c.outbox.empty()) {
    Outgoing& o = c.outbox.front();
    int fds[transport::kMaxFds];
    for (size_t i = 0; i < o.fds.size() && i < transport::kMaxFds; ++i) fds[i] = o.fds[i].get();
    auto r = transport::send_packet(c.fd.get(), o.bytes, fds, o.fds.size(), true);
    if (r == transport::Result::kAgain) {
      if (!c.waiting_out) {
        c.waiting_out = true;
        poller_.watch(c.fd.get(), Poller::Source::kConn, c.id, EPOLLIN | EPOLLOUT);
      }
      return;
    }
    c.outbox_bytes -= o.bytes.size();
    uncount_waiting(c, o.bytes.size());
    c.outbox.pop_front();  // sent, or the peer is gone (its close will be seen as readable)
  }
  if (c.waiting_out) {
    c.waiting_out = false;
    poller_.watch(c.fd.get(), Poller::Source::kConn, c.id, EPOLLIN);
    for (auto& hook : drained_) hook(c);
  }
}

void Connections::flush_all() {
  for (auto& [id, c] : conns_) flush(c);
}

}  // namespace vz::station
