#include "client/thread_queue.h"

#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "client/connect.h"
#include "client/delivery_order.h"
#include "client/marshal.h"
#include "client/process_state.h"
#include "client/window_procs.h"
#include "protocol/station_dir.h"
#include "protocol/station_start.h"

namespace vz::client {

namespace {

thread_local std::unique_ptr<ThreadQueue> t_queue;
std::atomic<uint64_t> g_requests{0};
// Why this thread's last reach for the station failed; the program says it in its own line.
thread_local std::string t_station_error;

std::mutex& handlers_mutex() {
  static std::mutex mu;
  return mu;
}
std::map<uint16_t, ThreadQueue::PacketHandler>& handlers() {
  static auto* h = new std::map<uint16_t, ThreadQueue::PacketHandler>;
  return *h;
}

}  // namespace

ThreadQueue* ThreadQueue::existing() {
  return t_queue.get();
}

ThreadQueue* ThreadQueue::current() {
  if (t_queue) return t_queue.get();
  ProcessState& ps = ProcessState::get();
  std::string error;
  transport::Fd fd = connect_station(ps.dir(), error);
  if (!fd) {
    t_station_error = error;
    SetLastError(ERROR_NOT_READY);
    return nullptr;
  }
  auto q = std::make_unique<ThreadQueue>(std::move(fd));
  if (!q->hello()) {
    t_station_error = refusal_of(ps.dir());
    if (t_station_error.empty())
      t_station_error =
          "the station in " + ps.dir() + " did not accept this program (see vzctl log)";
    SetLastError(ERROR_NOT_READY);
    return nullptr;
  }
  t_queue = std::move(q);
  return t_queue.get();
}

const std::string& ThreadQueue::station_error() {
  return t_station_error;
}

void ThreadQueue::abandon_after_fork() {
  // The socket is shared with the parent's thread; closing our copy leaves it alone.
  if (t_queue) t_queue->abandoned_ = true;
  t_queue.reset();
  t_station_error.clear();
}

ThreadQueue::ThreadQueue(transport::Fd fd) : fd_(std::move(fd)) {
  tid_ = static_cast<uint32_t>(::syscall(SYS_gettid));
}

ThreadQueue::~ThreadQueue() {
  // Only a thread that ends takes this path (not a forked child dropping its copy).
  if (abandoned_ || station_lost_) return;
  proto::Empty e;
  call(proto::Leave{}, e);
}

bool ThreadQueue::hello() {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
  inbox_.reset(pair[0]);
  transport::Fd deliver(pair[1]);
  // Nothing is ever written from the inbox side, so the write ends the station hands
  // out deliver into the queue and can read nothing from it.
  ::shutdown(inbox_.get(), SHUT_WR);
  int size = proto::kQueueBytes;
  ::setsockopt(deliver.get(), SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  transport::Fd pump;
  pump_page_ = make_sealed_memory("vz-pump", proto::kPumpPageBytes, pump);
  if (!pump_page_) return false;
  pump_ = static_cast<proto::PumpSlot*>(pump_page_.get());
  proto::Hello h;
  h.pid = static_cast<uint32_t>(::getpid());
  h.tid = tid_;
  h.exe = ProcessState::get().exe();
  if (const char* d = std::getenv("VZ_DESKTOP")) h.desktop = d;
  // A tool that only looks (vzctl) keeps its many short visits out of the station's log.
  if (const char* q = std::getenv("VZ_QUIET_CONNECT"); q && *q == '1') h.quiet = 1;
  proto::HelloReply rep;
  transport::Packet p;
  const int fds[] = {deliver.get(), pump.get()};
  if (call_raw(proto::kind_of<proto::Hello>, transport::frame(h), p, fds, 2) != 0 || !p.decode(rep))
    return false;
  conn_ = rep.conn;
  desktop_ = rep.desktop;
  if (!p.fds.empty()) ProcessState::get().adopt_live_table(std::move(p.fds.front()));
  if (p.fds.size() > 1) ProcessState::get().adopt_watch_flag(std::move(p.fds[1]));
  mark_pumped();
  return true;
}

void ThreadQueue::register_handler(uint16_t kind, PacketHandler handler) {
  std::lock_guard lock(handlers_mutex());
  handlers()[kind] = std::move(handler);
}

uint64_t ThreadQueue::requests_made() {
  return g_requests.load(std::memory_order_relaxed);
}

uint32_t ThreadQueue::call_raw(uint16_t kind, const std::vector<uint8_t>& request,
                               transport::Packet& reply, const int* fds, size_t nfds) {
  if (station_lost_) return ERROR_NOT_READY;
  g_requests.fetch_add(1, std::memory_order_relaxed);
  auto sent = nfds ? transport::send_packet(fd_.get(), request, fds, nfds, false)
                   : write_to(fd_.get(), request);
  if (sent != transport::Result::kOk) {
    station_lost_ = true;
    return ERROR_NOT_READY;
  }
  const uint16_t want = static_cast<uint16_t>(kind | proto::kReplyBit);
  for (;;) {
    auto r = transport::recv_packet(fd_.get(), reply, false);
    if (r == transport::Result::kClosed) {
      station_lost_ = true;
      return ERROR_NOT_READY;
    }
    if (r != transport::Result::kOk) continue;  // a malformed packet: drop it
    if (reply.header().kind == want) return reply.header().status;
    sort(reply);
  }
}

bool ThreadQueue::wait_packets(int timeout_ms) {
  if (station_lost_) return false;
  // One poll says which side has anything, so a side with nothing costs no read. A look
  // without waiting takes everything that has come; after a wait, one packet from each
  // side that stirred: callers loop, and each pass takes the rest. A queue to be drained
  // (a thread has ended) is not waited for.
  const bool all = timeout_ms == 0;
  pollfd pfds[2] = {{fd_.get(), POLLIN, 0}, {inbox_.get(), POLLIN, 0}};
  bool from_station = false, from_threads = false;
  if (::poll(pfds, 2, drain_queue_ ? 0 : timeout_ms) > 0) {
    from_station = pfds[0].revents != 0;
    from_threads = pfds[1].revents != 0;
  }
  // The connection first: the news that a thread has ended comes after everything it
  // put into our queue, so the queue is emptied after such news.
  if (from_station && !take_packets(fd_.get(), all)) return false;
  if (from_threads || drain_queue_) take_packets(inbox_.get(), all || drain_queue_);
  drain_queue_ = false;
  return true;
}

bool ThreadQueue::take_station_packet() {
  return !station_lost_ && take_packets(fd_.get(), false);
}

bool ThreadQueue::take_packets(int fd, bool all) {
  if (fd < 0) return true;
  for (;;) {
    auto r = transport::recv_packet(fd, scratch_, true);
    if (r == transport::Result::kAgain) return true;
    if (r == transport::Result::kClosed) {
      if (fd == fd_.get()) {
        station_lost_ = true;
        return false;
      }
      // An empty packet reads the same as the end; only a queue shut from outside
      // (nothing more comes that way) is dropped.
      pollfd pfd{fd, POLLRDHUP, 0};
      if (::poll(&pfd, 1, 0) == 1 && (pfd.revents & (POLLRDHUP | POLLHUP))) {
        inbox_.reset();
        return true;
      }
      continue;
    }
    if (r == transport::Result::kOk) {
      if (fd == inbox_.get()) after_receipt(conn_);
      sort(scratch_);
    }
    if (!all) return true;
  }
}

void ThreadQueue::sort(transport::Packet& p) {
  switch (p.header().kind) {
    case proto::kind_of<proto::SentMessage>: {
      proto::SentMessage m;
      if (p.decode(m)) sends_.push_back(std::move(m));
      return;
    }
    case proto::kind_of<proto::SentReply>: {
      proto::SentReply r;
      // A reply nobody waits for any more (timed out) is dropped.
      if (p.decode(r) && awaited_.count(r.id)) replies_[r.id] = std::move(r);
      return;
    }
    case proto::kind_of<proto::PostedMessage>: {
      proto::PostedMessage m;
      if (!p.decode(m)) return;
      // A record cannot be posted (PostMessageA refuses): such an lParam is someone
      // else's address, never to be read here.
      if (m.lparam != 0 && m.msg < WM_USER && record_kind(m.msg) != proto::kMarshalNone) return;
      MSG msg{};
      msg.hwnd = to_hwnd(m.hwnd);
      msg.message = m.msg;
      msg.wParam = static_cast<WPARAM>(m.wparam);
      msg.lParam = static_cast<LPARAM>(m.lparam);
      msg.time = m.time;
      posted_.push_back(msg);
      return;
    }
    case proto::kind_of<proto::ThreadGone>: {
      proto::ThreadGone g;
      if (!p.decode(g)) return;
      gone_.insert(g.conn);
      ProcessState::get().forget_endpoint(g.conn);
      drain_queue_ = true;  // its last replies are already in our queue
      return;
    }
  }
  PacketHandler h;
  {
    std::lock_guard lock(handlers_mutex());
    auto it = handlers().find(p.header().kind);
    if (it != handlers().end()) h = it->second;
  }
  if (h) h(*this, p);
}

void ThreadQueue::handle_sends() {
  while (!sends_.empty()) {
    proto::SentMessage m = std::move(sends_.front());
    sends_.pop_front();
    auto lw = ProcessState::get().local_window(m.hwnd);
    Unpacked u(m);
    if (!lw || lw->conn != conn_ || !u.ok()) {
      reply(m, 0, false, {});
      continue;
    }
    if (u.kind() == proto::kMarshalOutIndexed) {
      // The item's text goes into a buffer as long as the window says that text is.
      LRESULT length = call_window_proc(to_hwnd(m.hwnd), length_message_for(m.msg), u.wparam(), 0);
      if (length < 0 || !u.size_for_item(length)) {
        reply(m, length < 0 ? length : 0, length < 0, {});
        continue;
      }
    }
    IncomingSend ctx;
    ctx.msg = &m;
    ctx.output = [&u](LRESULT r) { return u.output(r); };
    // Whatever happens in the procedure, the sender gets an answer and the stack unwinds.
    struct Guard {
      ThreadQueue& q;
      IncomingSend& ctx;
      ~Guard() {
        q.handling_.pop_back();
        if (!ctx.replied) q.reply(*ctx.msg, 0, true, {});
      }
    } guard{*this, ctx};
    handling_.push_back(&ctx);
    LRESULT r = call_window_proc(to_hwnd(m.hwnd), m.msg, u.wparam(), u.lparam());
    if (!ctx.replied) {
      reply(m, r, true, u.output(r));
      ctx.replied = true;
    }
  }
}

transport::Result ThreadQueue::write_to(int endpoint_fd, const std::vector<uint8_t>& bytes,
                                        uint64_t deadline_ms) {
  for (;;) {
    auto r = transport::send_packet(endpoint_fd, bytes, nullptr, 0, true);
    if (r != transport::Result::kAgain) return r;
    // Their queue is full. Keep emptying ours meanwhile, so two threads filling each
    // other's queues cannot block each other.
    if (station_lost_) return transport::Result::kClosed;
    int wait = 1000;
    if (deadline_ms != kNoDeadline) {
      uint64_t now = monotonic_ms();
      if (now >= deadline_ms) return transport::Result::kAgain;
      wait = static_cast<int>(std::min<uint64_t>(deadline_ms - now, 1000));
    }
    pollfd pfds[3] = {{endpoint_fd, POLLOUT, 0}, {fd_.get(), POLLIN, 0}, {inbox_.get(), POLLIN, 0}};
    if (::poll(pfds, 3, wait) < 0 && errno != EINTR) return transport::Result::kError;
    if ((pfds[1].revents | pfds[2].revents) && !poll_packets()) return transport::Result::kClosed;
    if (pfds[0].revents & (POLLERR | POLLHUP)) return transport::Result::kClosed;
  }
}

void ThreadQueue::reply(const proto::SentMessage& m, LRESULT result, bool handled,
                        std::vector<uint8_t> data) {
  proto::SentReply r;
  r.id = m.id;
  r.from_conn = conn_;
  r.result = result;
  r.handled = handled ? 1 : 0;
  r.data = std::move(data);
  auto bytes = transport::frame(r);
  if (m.from_conn == proto::kFromStation) {
    write_to(fd_.get(), bytes);
    return;
  }
  // The sender may have died meanwhile; then the reply has nowhere to go.
  if (auto ep = ProcessState::get().endpoint(m.from_conn)) {
    before_delivery(m.from_conn);
    if (write_to(ep->fd.get(), bytes) == transport::Result::kClosed)
      ProcessState::get().forget_endpoint(m.from_conn);
  }
}

proto::SentReply* ThreadQueue::reply_for(uint64_t id) {
  auto it = replies_.find(id);
  return it == replies_.end() ? nullptr : &it->second;
}

void ThreadQueue::mark_pumped() {
  pump_->last_pump_ms.store(monotonic_ms(), std::memory_order_relaxed);
}

void ThreadQueue::set_waiting(bool waiting) {
  pump_->last_pump_ms.store(monotonic_ms(), std::memory_order_relaxed);
  pump_->waiting.store(waiting ? 1 : 0, std::memory_order_relaxed);
}

}  // namespace vz::client
