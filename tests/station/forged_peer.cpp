/*
 * A test peer talks to the station over a raw connection, with no client library between them. The
 * constructor greets the station, sending its pid, tid and a sealed pump page, then takes its
 * connection id and creates one window. While call() waits for a reply, it passes other station
 * packets to keep_queue, which keeps any queue read end the station hands over. next() polls those
 * read ends together with the connection to find sent messages and replies. Write ends into other
 * threads' queues are asked for once per connection and then cached in ends_.
 */
#include "forged_peer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/raw_connection.h"

namespace vz::test {

using transport::Fd;
using transport::Packet;
using transport::Result;

// Each step returns at its first failure and leaves hwnd_ at 0, so ready() reports false.
ForgedPeer::ForgedPeer(const std::string& dir) : conn_(raw_connect(dir)) {
  if (!conn_) return;
  proto::Hello h;
  h.pid = static_cast<uint32_t>(::getpid());
  h.tid = static_cast<uint32_t>(::gettid());
  Fd pump;
  // The pump page is made before the Hello because its descriptor travels with the Hello as the
  // only attached fd.
  pump_ = make_sealed_memory("forged-pump", proto::kPumpPageBytes, pump);
  const int fds[] = {pump.get()};
  if (transport::send_packet(conn_.get(), transport::frame(h), fds, 1, false) != Result::kOk)
    return;
  Packet p;
  proto::HelloReply hello;
  // conn_id_ stays 0 when the reply fails to arrive or to decode.
  if (transport::recv_packet(conn_.get(), p, false) != Result::kOk || !p.decode(hello)) return;
  conn_id_ = hello.conn;
  proto::CreateWindow cw;
  cw.class_name = "ForgedPeer";
  proto::CreateWindowReply made;
  if (call(cw, made)) hwnd_ = made.hwnd;
}

HWND ForgedPeer::window() const {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(hwnd_));
}

template <typename Req>
bool ForgedPeer::call(const Req& req, typename Req::Reply& rep, Fd* fd) {
  if (transport::send_packet(conn_.get(), transport::frame(req)) != Result::kOk) return false;
  // Station packets (a thread's end, a sender's queue) may come before the reply.
  Packet p;
  for (;;) {
    if (transport::recv_packet(conn_.get(), p, false) != Result::kOk) return false;
    // Packets of any other kind go to keep_queue, and all but a SenderQueue with one fd are
    // dropped there.
    if (p.header().kind == proto::reply_kind_of<Req>) break;
    keep_queue(p);
  }
  // A nonzero status fails the call even when the body would decode.
  if (p.header().status != 0 || !p.decode(rep)) return false;
  // Only the first attached descriptor is kept; any others are dropped with the packet.
  if (fd && !p.fds.empty()) *fd = std::move(p.fds.front());
  return true;
}

// A failed lookup returns -1 and caches nothing, so the next call for that conn asks the station
// again.
int ForgedPeer::end_of(uint32_t conn) {
  auto it = ends_.find(conn);
  if (it != ends_.end()) return it->second.get();
  proto::EndpointReply rep;
  Fd fd;
  if (!call(proto::GetEndpoint{conn}, rep, &fd)) return -1;
  return ends_.emplace(conn, std::move(fd)).first->second.get();
}

void ForgedPeer::keep_queue(Packet& p) {
  if (p.header().kind == proto::kind_of<proto::SenderQueue> && p.fds.size() == 1)
    inboxes_.push_back(std::move(p.fds.front()));
}

// The wait limit is 5000 ms per poll round, so packets of other kinds keep extending the total
// wait.
bool ForgedPeer::next(uint16_t kind, Packet& p) {
  for (;;) {
    std::vector<pollfd> fds{{conn_.get(), POLLIN, 0}};
    for (const Fd& in : inboxes_) fds.push_back({in.get(), POLLIN, 0});
    if (::poll(fds.data(), fds.size(), 5000) <= 0) return false;
    for (size_t i = 0; i < fds.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      // A failed read on one descriptor is skipped, and the rest of that round is still served.
      if (transport::recv_packet(fds[i].fd, p, true) != Result::kOk) continue;
      // Connection packets never match kind; a handed-over queue only joins the poll set in the
      // next round.
      if (i == 0) {
        keep_queue(p);
        continue;
      }
      // Queue packets of another kind are read and thrown away.
      if (p.header().kind == kind) return true;
    }
  }
}

bool ForgedPeer::next_sent(proto::SentMessage& m) {
  Packet p;
  return next(proto::kind_of<proto::SentMessage>, p) && p.decode(m);
}

bool ForgedPeer::next_reply(proto::SentReply& r) {
  Packet p;
  return next(proto::kind_of<proto::SentReply>, p) && p.decode(r);
}

void ForgedPeer::answer(const proto::SentMessage& m, int64_t result, std::vector<uint8_t> data) {
  proto::SentReply r;
  r.id = m.id;
  r.from_conn = conn_id_;
  r.result = result;
  r.handled = 1;
  r.data = std::move(data);
  // The reply goes straight into the sender's queue, not through the station connection, and the
  // send's result is ignored.
  transport::send_packet(end_of(m.from_conn), transport::frame(r));
}

bool ForgedPeer::deliver(HWND hwnd, const std::vector<uint8_t>& packet) {
  proto::WindowRecord rec;
  // The pointer value is cut to the station's 32-bit window number, the reverse of window().
  const uint32_t h = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd));
  if (!call(proto::WindowInfo{h}, rec)) return false;
  return transport::send_packet(end_of(rec.conn), packet) == Result::kOk;
}

}  // namespace vz::test
