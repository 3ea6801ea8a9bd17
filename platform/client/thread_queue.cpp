#include "client/thread_queue.h"

#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "client/connect.h"
#include "client/marshal.h"
#include "client/process_state.h"
#include "client/window_procs.h"
#include "protocol/station_dir.h"

namespace vz::client {

namespace {

thread_local std::unique_ptr<ThreadQueue> t_queue;
std::atomic<uint64_t> g_requests{0};
thread_local bool t_connect_failed = false;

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
    // Tools that only look (no autostart) report the failure themselves.
    const char* quiet = std::getenv("VZ_NO_AUTOSTART");
    if (!t_connect_failed && !(quiet && *quiet == '1')) {
      std::fprintf(stderr, "vedazaze: %s\n", error.c_str());
      t_connect_failed = true;
    }
    SetLastError(ERROR_NOT_READY);
    return nullptr;
  }
  auto q = std::make_unique<ThreadQueue>(std::move(fd));
  if (!q->hello()) {
    SetLastError(ERROR_NOT_READY);
    return nullptr;
  }
  t_queue = std::move(q);
  return t_queue.get();
}

void ThreadQueue::abandon_after_fork() {
  // The socket is shared with the parent's thread; closing our copy leaves it alone.
  if (t_queue) t_queue->abandoned_ = true;
  t_queue.reset();
  t_connect_failed = false;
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
  proto::Hello h;
  h.pid = static_cast<uint32_t>(::getpid());
  h.tid = tid_;
  h.exe = ProcessState::get().exe();
  if (const char* d = std::getenv("VZ_DESKTOP")) h.desktop = d;
  proto::HelloReply rep;
  if (call(h, rep) != 0) return false;
  conn_ = rep.conn;
  slot_ = rep.slot;
  desktop_ = rep.desktop;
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
                               transport::Packet& reply) {
  if (station_lost_) return ERROR_NOT_READY;
  g_requests.fetch_add(1, std::memory_order_relaxed);
  if (write_to(fd_.get(), request) != transport::Result::kOk) {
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
  // Waiting without a limit is one blocking receive; with a limit, a poll first.
  // Either way one packet is taken: callers loop, and each pass drains the rest.
  bool block = timeout_ms < 0;
  if (timeout_ms > 0) {
    pollfd pfd{fd_.get(), POLLIN, 0};
    if (::poll(&pfd, 1, timeout_ms) <= 0) return true;
  }
  for (;;) {
    auto r = transport::recv_packet(fd_.get(), scratch_, !block);
    if (r == transport::Result::kAgain) return true;
    if (r == transport::Result::kClosed) {
      station_lost_ = true;
      return false;
    }
    if (r == transport::Result::kOk) sort(scratch_);
    block = false;
    if (timeout_ms != 0) return true;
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

transport::Result ThreadQueue::write_to(int endpoint_fd, const std::vector<uint8_t>& bytes) {
  for (;;) {
    auto r = transport::send_packet(endpoint_fd, bytes, nullptr, 0, true);
    if (r != transport::Result::kAgain) return r;
    // Their queue is full. Keep emptying ours meanwhile, so two threads filling each
    // other's queues cannot block each other.
    pollfd pfds[2] = {{endpoint_fd, POLLOUT, 0}, {fd_.get(), POLLIN, 0}};
    int nfds = endpoint_fd == fd_.get() ? 1 : 2;
    if (::poll(pfds, static_cast<nfds_t>(nfds), 1000) < 0) return transport::Result::kError;
    if (nfds == 2 && (pfds[1].revents & POLLIN)) poll_packets();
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
    if (write_to(ep->fd.get(), bytes) == transport::Result::kClosed)
      ProcessState::get().forget_endpoint(m.from_conn);
  }
}

proto::SentReply* ThreadQueue::reply_for(uint64_t id) {
  auto it = replies_.find(id);
  return it == replies_.end() ? nullptr : &it->second;
}

void ThreadQueue::mark_pumped() {
  if (proto::PumpSlot* s = ProcessState::get().pump_slot(slot_))
    s->last_pump_ms.store(monotonic_ms(), std::memory_order_relaxed);
}

void ThreadQueue::set_waiting(bool waiting) {
  if (proto::PumpSlot* s = ProcessState::get().pump_slot(slot_)) {
    s->last_pump_ms.store(monotonic_ms(), std::memory_order_relaxed);
    s->waiting.store(waiting ? 1 : 0, std::memory_order_relaxed);
  }
}

}  // namespace vz::client
