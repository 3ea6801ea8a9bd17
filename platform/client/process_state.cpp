/*
 * Keeps the process-wide state shared by all threads, under one mutex: connections to other
 * threads' queues, this process's windows, the owners of other windows, registered message
 * numbers, and the mapped live-window table and watch flag. Each lookup first checks its cache
 * under the lock. On a miss it asks the station through the calling thread's ThreadQueue with the
 * lock released, then stores the answer. A fork handler holds the lock across fork, and the child
 * then clears the tables and takes fresh identity values.
 */
#include "client/process_state.h"

#include <pthread.h>
#include <unistd.h>

#include <climits>

#include "client/thread_queue.h"
#include "protocol/protocol.h"
#include "protocol/text.h"

namespace vz::client {

namespace {

ProcessState* g_state = nullptr;

std::string own_exe() {
  char buf[PATH_MAX];
  // readlink writes no NUL, so only the n bytes it returns are used; a failure gives an empty
  // path.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

}  // namespace

ProcessState& ProcessState::get() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Never destroyed: threads may still use it while the process exits.
    g_state = new ProcessState();
    // Around fork: no other thread may hold the lock while the child is made, and the
    // child starts with no queues or windows of its own.
    ::pthread_atfork([] { g_state->mu_.lock(); }, [] { g_state->mu_.unlock(); },
                     [] {
                       // The child first unlocks what the prepare handler locked, and only then
                       // clears its state, which takes that same lock.
                       g_state->mu_.unlock();
                       g_state->reset_after_fork();
                       ThreadQueue::abandon_after_fork();
                     });
  });
  return *g_state;
}

ProcessState::ProcessState()
    : dir_(station_dir()), exe_(own_exe()), pid_(static_cast<uint32_t>(::getpid())) {}

void ProcessState::reset_after_fork() {
  std::lock_guard lock(mu_);
  endpoints_.clear();
  windows_.clear();
  dir_ = station_dir();
  exe_ = own_exe();
  pid_ = static_cast<uint32_t>(::getpid());
}

void ProcessState::adopt_live_table(transport::Fd fd) {
  std::lock_guard lock(mu_);
  // Only the first table is mapped; later calls change nothing.
  if (live_table_) return;
  live_table_ = map_sealed_memory(fd.get(), proto::kLiveWindowSlots);
  // The release store pairs with the acquire load in window_alive, so a reader that sees the
  // pointer also sees the mapping.
  live_.store(static_cast<const std::atomic<uint8_t>*>(live_table_.get()),
              std::memory_order_release);
}

void ProcessState::adopt_watch_flag(transport::Fd fd) {
  std::lock_guard lock(mu_);
  if (watch_flag_) return;
  watch_flag_ = map_sealed_memory(fd.get(), sizeof(proto::WatchFlag));
  watch_.store(static_cast<const proto::WatchFlag*>(watch_flag_.get()), std::memory_order_release);
}

std::optional<bool> ProcessState::window_alive(uint32_t hwnd) {
  uint32_t slot;
  // nullopt means unknown: the handle has no slot, or no table has been mapped yet.
  if (!proto::live_window_slot(hwnd, slot)) return std::nullopt;
  const std::atomic<uint8_t>* live = live_.load(std::memory_order_acquire);
  if (!live) return std::nullopt;
  return live[slot].load(std::memory_order_acquire) != 0;
}

std::shared_ptr<Endpoint> ProcessState::endpoint(uint32_t conn) {
  {
    std::lock_guard lock(mu_);
    auto it = endpoints_.find(conn);
    if (it != endpoints_.end()) return it->second;
  }
  ThreadQueue* q = ThreadQueue::current();
  if (!q || q->is_gone(conn)) return nullptr;
  proto::GetEndpoint req{conn};
  proto::EndpointReply rep;
  std::vector<transport::Fd> fds;
  // An answer without at least one descriptor counts as no endpoint.
  if (q->call(req, rep, &fds) != 0 || fds.empty()) return nullptr;
  auto ep = std::make_shared<Endpoint>();
  ep->conn = rep.conn;
  ep->pid = rep.pid;
  ep->tid = rep.tid;
  ep->fd = std::move(fds[0]);
  if (fds.size() > 1) ep->pump_page = map_sealed_memory(fds[1].get(), proto::kPumpPageBytes);
  std::lock_guard lock(mu_);
  // Two threads that both missed may both ask the station; emplace keeps the first entry, and each
  // caller returns that one.
  auto [it, fresh] = endpoints_.emplace(conn, ep);
  return it->second;
}

void ProcessState::forget_endpoint(uint32_t conn) {
  std::lock_guard lock(mu_);
  endpoints_.erase(conn);
}

bool ProcessState::owner_of(uint32_t hwnd, WindowOwner& out) {
  {
    std::lock_guard lock(mu_);
    if (auto it = windows_.find(hwnd); it != windows_.end()) {
      // A window of this process is answered from windows_ with this process's pid, without asking
      // the station.
      out = {it->second->conn, pid_, it->second->tid};
      return true;
    }
    if (auto it = owners_.find(hwnd); it != owners_.end()) {
      out = it->second;
      return true;
    }
  }
  ThreadQueue* q = ThreadQueue::current();
  if (!q) return false;
  proto::WindowRecord rec;
  if (q->call(proto::WindowInfo{hwnd}, rec) != 0) return false;
  out = {rec.conn, rec.pid, rec.tid};
  std::lock_guard lock(mu_);
  // A station answer stays cached until remove_window drops it.
  owners_[hwnd] = out;
  return true;
}

void ProcessState::add_window(std::shared_ptr<LocalWindow> w) {
  std::lock_guard lock(mu_);
  windows_[w->hwnd] = std::move(w);
}

std::shared_ptr<LocalWindow> ProcessState::local_window(uint32_t hwnd) {
  std::lock_guard lock(mu_);
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : it->second;
}

void ProcessState::remove_window(uint32_t hwnd) {
  std::lock_guard lock(mu_);
  windows_.erase(hwnd);
  owners_.erase(hwnd);
}

WNDPROC ProcessState::set_proc(uint32_t hwnd, WNDPROC proc) {
  std::lock_guard lock(mu_);
  auto it = windows_.find(hwnd);
  // A window not in windows_ gets nullptr back, and nothing is changed.
  if (it == windows_.end()) return nullptr;
  WNDPROC old = it->second->proc;
  it->second->proc = proc;
  return old;
}

uint32_t ProcessState::register_message(const std::string& name) {
  // The cache key is lowercased, so names differing only in ASCII case share one number, while the
  // station receives the name as given. 0 means failure: no thread queue, or an error that is then
  // set as the last error.
  auto key = ascii_lower(name);
  {
    std::lock_guard lock(mu_);
    if (auto it = messages_.find(key); it != messages_.end()) return it->second;
  }
  ThreadQueue* q = ThreadQueue::current();
  if (!q) return 0;
  proto::MessageNumber rep;
  if (uint32_t err = q->call(proto::RegisterMessage{name}, rep)) {
    SetLastError(err);
    return 0;
  }
  std::lock_guard lock(mu_);
  messages_[key] = rep.msg;
  return rep.msg;
}

}  // namespace vz::client
