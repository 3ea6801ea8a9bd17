#include "station/connections.h"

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
  if (!c.outbox.empty() && c.outbox_bytes + bytes.size() > kMaxWaitingBytes) {
    // The client has not read for a whole socket's worth and this much more: it is
    // stuck or hostile, and the station will not hold its backlog.
    c.overflowed = true;
    c.outbox.clear();
    c.outbox_bytes = 0;
    ::shutdown(c.fd.get(), SHUT_RDWR);
    return;
  }
  c.outbox_bytes += bytes.size();
  c.outbox.push_back(Outgoing{std::move(bytes), std::move(fds)});
  flush(c);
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
    c.outbox.pop_front();  // sent, or the peer is gone (its close will be seen as readable)
  }
  if (c.waiting_out) {
    c.waiting_out = false;
    poller_.watch(c.fd.get(), Poller::Source::kConn, c.id, EPOLLIN);
  }
}

void Connections::flush_all() {
  for (auto& [id, c] : conns_) flush(c);
}

}  // namespace vz::station
