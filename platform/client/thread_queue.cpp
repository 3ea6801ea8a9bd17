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
#include <utility>

#include "client/connect.h"
#include "client/delivery_order.h"
#include "client/marshal.h"
#include "client/process_state.h"
#include "client/window_procs.h"
#include "protocol/station_dir.h"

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
    t_station_error = "the station in " + ps.dir() + " did not accept this program (see vzctl log)";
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
  sources_.push_back(Source{fd_.get(), 0, {}});
  watched_.push_back(pollfd{fd_.get(), POLLIN, 0});
}

ThreadQueue::~ThreadQueue() {
  // Only a thread that ends takes this path (not a forked child dropping its copy).
  if (abandoned_ || station_lost_) return;
  proto::Empty e;
  call(proto::Leave{}, e);
}

bool ThreadQueue::hello() {
  // Other processes' queues into this thread come from the station as they ask for them.
  transport::Fd pump;
  pump_page_ = make_sealed_memory("vz-pump", proto::kPumpPageBytes, pump);
  if (!pump_page_) return false;
  pump_ = static_cast<proto::PumpSlot*>(pump_page_.get());
  proto::Hello h;
  h.pid = static_cast<uint32_t>(::getpid());
  h.tid = tid_;
  h.exe = ProcessState::get().exe();
  if (const char* d = std::getenv("VZ_DESKTOP")) h.desktop = d;
  proto::HelloReply rep;
  transport::Packet p;
  const int fds[] = {pump.get()};
  if (call_raw(proto::kind_of<proto::Hello>, transport::frame(h), p, fds, 1) != 0 || !p.decode(rep))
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
    sort(reply, 0);
  }
}

bool ThreadQueue::wait_packets(int timeout_ms) {
  if (station_lost_) return false;
  // One poll says which source has anything, so a quiet one costs no read. A look
  // without waiting takes everything that has come; after a wait, one packet from each
  // source that stirred: callers loop, and each pass takes the rest. Queues to be
  // drained (a thread has ended) are not waited for.
  const bool all = timeout_ms == 0;
  for (pollfd& w : watched_) w.revents = 0;
  const bool stirred = ::poll(watched_.data(), watched_.size(), drain_queue_ ? 0 : timeout_ms) > 0;
  // The connection first: the news that a thread has ended comes after everything it
  // put into our queues, so they are emptied after such news.
  if (stirred && watched_[0].revents && !take_packets(0, all)) return false;
  const bool drain = drain_queue_;
  drain_queue_ = false;
  // From the back: a queue whose sender has let go leaves the list. A queue handed over
  // just now may already hold a message sent before the ones posted here: take it whole.
  for (size_t i = sources_.size(); i-- > 1;) {
    const bool fresh = std::exchange(sources_[i].fresh, false);
    if (drain || fresh || watched_[i].revents) take_packets(i, all || drain || fresh);
  }
  return true;
}

bool ThreadQueue::take_station_packet() {
  return !station_lost_ && take_packets(0, false);
}

bool ThreadQueue::take_packets(size_t source, bool all) {
  const int fd = sources_[source].fd;
  const uint32_t from_pid = sources_[source].pid;
  for (;;) {
    auto r = transport::recv_packet(fd, scratch_, true);
    if (r == transport::Result::kAgain) return true;
    if (r == transport::Result::kClosed) {
      if (source == 0) {
        station_lost_ = true;
        return false;
      }
      // An empty packet reads the same as the end; only a queue whose sender has let
      // go of it (closed, died, or shut it down) is dropped, and only that sender's.
      pollfd pfd{fd, POLLRDHUP, 0};
      if (::poll(&pfd, 1, 0) == 1 && (pfd.revents & (POLLRDHUP | POLLHUP))) {
        drop_sender_queue(source);
        return true;
      }
      continue;
    }
    if (r == transport::Result::kOk) {
      if (source != 0) after_receipt(conn_);
      sort(scratch_, from_pid);
    }
    if (!all) return true;
  }
}

void ThreadQueue::add_sender_queue(uint32_t pid, transport::Fd fd) {
  if (!fd) return;
  size_t same = 0, oldest = 0;
  for (size_t i = 1; i < sources_.size(); ++i)
    if (sources_[i].pid == pid && same++ == 0) oldest = i;
  if (same >= kQueuesPerSender) {
    // The sender asked again (threads racing for one end): what it put into its
    // oldest queue is taken before that queue goes.
    const int old_fd = sources_[oldest].fd;
    take_packets(oldest, true);
    if (oldest < sources_.size() && sources_[oldest].fd == old_fd) drop_sender_queue(oldest);
  } else if (sources_.size() - 1 >= kMaxSenderQueues) {
    return;  // closed here: that sender's deliveries fail, nobody else's
  }
  const int raw = fd.get();
  sources_.push_back(Source{raw, pid, std::move(fd), true});
  watched_.push_back(pollfd{raw, POLLIN, 0});
}

void ThreadQueue::drop_sender_queue(size_t source) {
  if (source == 0 || source >= sources_.size()) return;
  sources_.erase(sources_.begin() + static_cast<ptrdiff_t>(source));
  watched_.erase(watched_.begin() + static_cast<ptrdiff_t>(source));
}

void ThreadQueue::sort(transport::Packet& p, uint32_t from_pid) {
  // The station's packets come on the connection only; other threads' messages and
  // replies come through their queues only, and the station's own sends on the
  // connection. Anything else is forged and dropped.
  const bool from_station = from_pid == 0;
  switch (p.header().kind) {
    case proto::kind_of<proto::SentMessage>: {
      proto::SentMessage m;
      if (p.decode(m) && (m.from_conn == proto::kFromStation) == from_station)
        sends_.push_back(std::move(m));
      return;
    }
    case proto::kind_of<proto::SentReply>: {
      proto::SentReply r;
      if (from_station || !p.decode(r)) return;
      // Only the thread the message went to answers it; a reply nobody waits for any
      // more (timed out) is dropped.
      auto it = awaited_.find(r.id);
      if (it == awaited_.end() || it->second.conn != r.from_conn || it->second.pid != from_pid)
        return;
      replies_[r.id] = std::move(r);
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
  }
  if (!from_station) return;
  switch (p.header().kind) {
    case proto::kind_of<proto::ThreadGone>: {
      proto::ThreadGone g;
      if (!p.decode(g)) return;
      gone_.insert(g.conn);
      ProcessState::get().forget_endpoint(g.conn);
      drain_queue_ = true;  // its last replies are already in our queue
      return;
    }
    case proto::kind_of<proto::SenderQueue>: {
      proto::SenderQueue q;
      if (p.decode(q) && p.fds.size() == 1) add_sender_queue(q.pid, std::move(p.fds.front()));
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
    std::vector<pollfd> pfds{{endpoint_fd, POLLOUT, 0}};
    for (const pollfd& w : watched_) pfds.push_back({w.fd, POLLIN, 0});
    if (::poll(pfds.data(), pfds.size(), wait) < 0 && errno != EINTR)
      return transport::Result::kError;
    const bool incoming =
        std::any_of(pfds.begin() + 1, pfds.end(), [](const pollfd& p) { return p.revents != 0; });
    if (incoming && !poll_packets()) return transport::Result::kClosed;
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
