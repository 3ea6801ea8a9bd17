// Last error and thread and process ids.
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "client/thread_queue.h"
#include "vedazaze.h"
#include "winbase.h"

namespace {

thread_local DWORD t_last_error = 0;

// The thread id is asked for on every message and completion, so each thread keeps
// its own. A forked child's thread has a new one: the fork count tells an id cached
// before the fork, so the child asks the kernel again.
std::atomic<unsigned> g_forks{0};
const bool g_fork_hook = [] {
  ::pthread_atfork(nullptr, nullptr, [] { g_forks.fetch_add(1, std::memory_order_relaxed); });
  return true;
}();

struct CachedId {
  unsigned forks = ~0u;
  DWORD id = 0;
};
thread_local CachedId t_thread_id;

}  // namespace

extern "C" {

DWORD GetLastError(void) {
  return t_last_error;
}
void SetLastError(DWORD error) {
  t_last_error = error;
}
const char* VzStationError(void) {
  return vz::client::ThreadQueue::station_error().c_str();
}

DWORD GetCurrentThreadId(void) {
  (void)g_fork_hook;
  unsigned forks = g_forks.load(std::memory_order_relaxed);
  if (t_thread_id.forks != forks) t_thread_id = {forks, static_cast<DWORD>(::syscall(SYS_gettid))};
  return t_thread_id.id;
}

DWORD GetCurrentProcessId(void) {
  return static_cast<DWORD>(::getpid());
}

}  // extern "C"
