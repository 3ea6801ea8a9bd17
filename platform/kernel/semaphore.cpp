// Semaphores. An unnamed one lives in this process; a named one lives in the station,
// so a second CreateSemaphoreA of the name anywhere in the session finds it
// (ERROR_ALREADY_EXISTS), and it goes away with its last holder.
#include <mutex>

#include "client/thread_queue.h"
#include "kernel/handles.h"
#include "winbase.h"
#include "winerror.h"

namespace vz::kernel {
namespace {

// A counter kept in this process, guarded by mu_, between 0 and maximum_.
class LocalSemaphore : public KernelObject {
 public:
  LocalSemaphore(LONG count, LONG maximum) : count_(count), maximum_(maximum) {}
  bool signaled() override {
    std::lock_guard lock(mu_);
    return count_ > 0;
  }
  bool try_acquire() override {
    std::lock_guard lock(mu_);
    // A successful wait takes one unit; a count of 0 leaves the waiter waiting.
    if (count_ == 0) return false;
    --count_;
    return true;
  }
  bool release(LONG n, LONG& previous) {
    std::lock_guard lock(mu_);
    // Non-positive counts and any release that would pass the maximum are refused. Comparing with
    // maximum_ - count_ avoids overflowing count_ + n. With maximum 3 and count 2, n = 1 is taken
    // and n = 2 is refused.
    if (n <= 0 || n > maximum_ - count_) return false;
    previous = count_;
    count_ += n;
    return true;
  }

 private:
  std::mutex mu_;
  LONG count_;
  LONG maximum_;
};

// Held by the station and known only by its id; every operation is a call through the calling
// thread's queue.
class StationSemaphore : public KernelObject {
 public:
  explicit StationSemaphore(uint32_t id) : id_(id) {}
  // signaled only asks; try_acquire asks and takes a unit in the same call.
  bool signaled() override { return ask(false); }
  bool try_acquire() override { return ask(true); }
  void on_close() override {
    // Without a thread queue, no close is sent.
    if (auto* q = client::ThreadQueue::current()) {
      proto::Empty e;
      q->call(proto::SemaphoreClose{id_}, e);
    }
  }
  uint32_t release(LONG n, LONG& previous) {
    auto* q = client::ThreadQueue::current();
    if (!q) return ERROR_NOT_READY;
    proto::PreviousCount rep;
    uint32_t err = q->call(proto::SemaphoreRelease{id_, n}, rep);
    // previous is copied even when the call failed; ReleaseSemaphore does not pass it on then.
    previous = rep.previous;
    return err;
  }

 private:
  bool ask(bool take) {
    auto* q = client::ThreadQueue::current();
    proto::Acquired rep;
    // No queue or a failed call counts as not acquired, so a wait keeps polling.
    return q && q->call(proto::SemaphoreAcquire{id_, static_cast<uint8_t>(take)}, rep) == 0 &&
           rep.acquired;
  }
  uint32_t id_;
};

HANDLE open_named(LPCSTR name, LONG initial, LONG maximum, bool create) {
  auto* q = client::ThreadQueue::current();
  if (!q) return nullptr;
  proto::SemaphoreOpened rep;
  if (uint32_t err = q->call(proto::SemaphoreOpen{name, initial, maximum, create}, rep)) {
    SetLastError(err);
    return nullptr;
  }
  HANDLE h = register_object(std::make_shared<StationSemaphore>(rep.id));
  // An existing name still yields a handle; only the last error tells the caller it was not new.
  SetLastError(rep.existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

}  // namespace
}  // namespace vz::kernel

using namespace vz::kernel;

extern "C" {

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCSTR name) {
  // Zero or negative maxima, a negative initial count, and an initial count above the maximum are
  // refused.
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A null or empty name makes an unnamed semaphore local to this process.
  if (name && *name) return open_named(name, initialCount, maximumCount, true);
  SetLastError(ERROR_SUCCESS);
  return register_object(std::make_shared<LocalSemaphore>(initialCount, maximumCount));
}

HANDLE OpenSemaphoreA(DWORD, BOOL, LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return open_named(name, 0, 1, false);
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount) {
  LONG previous = 0;
  // Local objects are tried first; a handle to any other kind of object gives
  // ERROR_INVALID_HANDLE.
  if (auto local = lookup_as<LocalSemaphore>(semaphore)) {
    if (!local->release(releaseCount, previous)) {
      SetLastError(ERROR_TOO_MANY_POSTS);
      return FALSE;
    }
  } else if (auto named = lookup_as<StationSemaphore>(semaphore)) {
    if (uint32_t err = named->release(releaseCount, previous)) {
      SetLastError(err);
      return FALSE;
    }
  } else {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // previousCount may be null.
  if (previousCount) *previousCount = previous;
  return TRUE;
}

}  // extern "C"
