#include "forged_peer.h"

#include <sys/socket.h>
#include <unistd.h>

#include "support/raw_connection.h"

namespace vz::test {

using transport::Fd;
using transport::Packet;
using transport::Result;

ForgedPeer::ForgedPeer(const std::string& dir) : conn_(raw_connect(dir)) {
  int pair[2];
  if (!conn_ || ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return;
  inbox_.reset(pair[0]);
  Fd deliver(pair[1]);
  timeval tv{5, 0};
  ::setsockopt(inbox_.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  proto::Hello h;
  h.pid = static_cast<uint32_t>(::getpid());
  h.tid = static_cast<uint32_t>(::gettid());
  Fd pump;
  pump_ = make_sealed_memory("forged-pump", proto::kPumpPageBytes, pump);
  const int fds[] = {deliver.get(), pump.get()};
  if (transport::send_packet(conn_.get(), transport::frame(h), fds, 2, false) != Result::kOk)
    return;
  Packet p;
  proto::HelloReply hello;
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
  // Station packets (a thread's end, say) may come before the reply.
  Packet p;
  do {
    if (transport::recv_packet(conn_.get(), p, false) != Result::kOk) return false;
  } while (p.header().kind != proto::reply_kind_of<Req>);
  if (p.header().status != 0 || !p.decode(rep)) return false;
  if (fd && !p.fds.empty()) *fd = std::move(p.fds.front());
  return true;
}

int ForgedPeer::end_of(uint32_t conn) {
  auto it = ends_.find(conn);
  if (it != ends_.end()) return it->second.get();
  proto::EndpointReply rep;
  Fd fd;
  if (!call(proto::GetEndpoint{conn}, rep, &fd)) return -1;
  return ends_.emplace(conn, std::move(fd)).first->second.get();
}

bool ForgedPeer::next(uint16_t kind, Packet& p) {
  for (;;) {
    if (transport::recv_packet(inbox_.get(), p, false) != Result::kOk) return false;
    if (p.header().kind == kind) return true;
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
  transport::send_packet(end_of(m.from_conn), transport::frame(r));
}

bool ForgedPeer::deliver(HWND hwnd, const std::vector<uint8_t>& packet) {
  proto::WindowRecord rec;
  const uint32_t h = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd));
  if (!call(proto::WindowInfo{h}, rec)) return false;
  return transport::send_packet(end_of(rec.conn), packet) == Result::kOk;
}

}  // namespace vz::test
