#include "client/alertable.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "client/thread_queue.h"
#include "protocol/station_dir.h"
#include "winbase.h"
#include "winerror.h"

namespace vz::client {

namespace {

struct ApcQueue {
  std::mutex mu;
  // Taken from the front by index and emptied when drained, so the vector keeps its
  // capacity: queuing and running work allocates nothing once warmed up.
  std::vector<std::function<void()>> work;
  size_t head = 0;
  bool signaled = false;  // the wake descriptor holds a count
  int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  ~ApcQueue() { ::close(wake); }
};

std::mutex g_mu;
std::map<DWORD, std::weak_ptr<ApcQueue>>& queues() {
  static auto* q = new std::map<DWORD, std::weak_ptr<ApcQueue>>;
  return *q;
}

// Each thread's queue lives as long as the thread.
std::shared_ptr<ApcQueue>& own_queue() {
  thread_local std::shared_ptr<ApcQueue> q = [] {
    auto created = std::make_shared<ApcQueue>();
    std::lock_guard lock(g_mu);
    queues()[GetCurrentThreadId()] = created;
    return created;
  }();
  return q;
}

const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

}  // namespace

bool queue_apc(DWORD tid, std::function<void()> work) {
  std::shared_ptr<ApcQueue> q;
  const bool own = tid == GetCurrentThreadId();
  if (own) {
    q = own_queue();
  } else {
    std::lock_guard lock(g_mu);
    auto it = queues().find(tid);
    if (it != queues().end()) q = it->second.lock();
  }
  if (!q) return false;
  std::lock_guard lock(q->mu);
  q->work.push_back(std::move(work));
  // A thread queueing work for itself is awake and runs it at its next alertable wait
  // before that wait sleeps; only another thread needs waking, and once is enough.
  if (!own && !q->signaled) {
    uint64_t one = 1;
    ssize_t n = ::write(q->wake, &one, sizeof one);
    (void)n;
    q->signaled = true;
  }
  return true;
}

int run_apcs() {
  auto& q = own_queue();
  int ran = 0;
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(q->mu);
      if (q->head == q->work.size()) {
        q->work.clear();
        q->head = 0;
        if (q->signaled) {
          uint64_t drained;
          ssize_t n = ::read(q->wake, &drained, sizeof drained);
          (void)n;
          q->signaled = false;
        }
        break;
      }
      work = std::move(q->work[q->head++]);
    }
    work();
    ++ran;
  }
  return ran;
}

}  // namespace vz::client

extern "C" {

DWORD SleepEx(DWORD milliseconds, BOOL alertable) {
  using namespace vz::client;
  if (!alertable) {
    ::usleep(static_cast<useconds_t>(milliseconds) * 1000);
    return 0;
  }
  const uint64_t deadline = vz::monotonic_ms() + milliseconds;
  auto& own = own_queue();
  for (;;) {
    if (run_apcs() > 0) return WAIT_IO_COMPLETION;
    // Completions from the station arrive on the thread's station connection; once the
    // station is gone, nothing more will.
    ThreadQueue* tq = ThreadQueue::existing();
    if (tq && tq->station_lost()) tq = nullptr;
    pollfd pfds[2] = {{own->wake, POLLIN, 0}, {tq ? tq->fd() : -1, POLLIN, 0}};
    int timeout = -1;
    if (milliseconds != INFINITE) {
      uint64_t now = vz::monotonic_ms();
      if (now >= deadline) return 0;
      timeout = static_cast<int>(deadline - now);
    }
    ::poll(pfds, tq ? 2 : 1, timeout);
    if (tq && pfds[1].revents) tq->take_station_packet();
  }
}

HANDLE GetCurrentThread(void) {
  return vz::client::kCurrentThread;
}

DWORD QueueUserAPC(PAPCFUNC apc, HANDLE thread, ULONG_PTR data) {
  if (!apc || thread != vz::client::kCurrentThread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return vz::client::queue_apc(GetCurrentThreadId(), [apc, data] { apc(data); }) ? 1 : 0;
}

}  // extern "C"
