// WaitForSingleObject and WaitForMultipleObjects (not alertable) over the handle table.
#include <poll.h>

#include <algorithm>
#include <vector>

#include "kernel/handles.h"
#include "protocol/station_dir.h"
#include "winbase.h"
#include "winerror.h"

namespace {

// How often objects without a descriptor are looked at again.
constexpr int kRecheckMs = 5;

using Objects = std::vector<std::shared_ptr<vz::kernel::KernelObject>>;

// WAIT_OBJECT_0 + index when satisfied, or WAIT_TIMEOUT to go on waiting.
DWORD try_satisfy(const Objects& objects, bool wait_all) {
  if (!wait_all) {
    for (size_t i = 0; i < objects.size(); ++i)
      if (objects[i]->try_acquire()) return WAIT_OBJECT_0 + static_cast<DWORD>(i);
    return WAIT_TIMEOUT;
  }
  // All at once: look first, then take. Between the look and the take another thread
  // may take a semaphore unit; that object is then taken on its next release.
  if (!std::all_of(objects.begin(), objects.end(), [](const auto& o) { return o->signaled(); }))
    return WAIT_TIMEOUT;
  for (const auto& o : objects) o->try_acquire();
  return WAIT_OBJECT_0;
}

// Sleeps until one of the unsignalled objects' descriptors stirs, the recheck time
// passes (when some object has no descriptor) or `limit_ms` (-1: none) runs out.
void wait_for_change(const Objects& objects, int limit_ms) {
  std::vector<pollfd> fds;
  bool recheck = false;
  for (const auto& o : objects) {
    if (o->signaled()) continue;  // a wait-all waits only for the others
    int fd = o->poll_fd();
    if (fd >= 0)
      fds.push_back({fd, POLLIN, 0});
    else
      recheck = true;
  }
  int timeout = limit_ms;
  if (recheck || fds.empty()) timeout = timeout < 0 ? kRecheckMs : std::min(timeout, kRecheckMs);
  ::poll(fds.data(), fds.size(), timeout);
}

DWORD wait_objects(const HANDLE* handles, DWORD count, bool wait_all, DWORD milliseconds) {
  if (handles == nullptr || count == 0 || count > MAXIMUM_WAIT_OBJECTS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  Objects objects;
  for (DWORD i = 0; i < count; ++i) {
    auto object = vz::kernel::lookup(handles[i]);
    if (!object) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objects.push_back(std::move(object));
  }
  const uint64_t start = vz::monotonic_ms();
  for (;;) {
    DWORD result = try_satisfy(objects, wait_all);
    if (result != WAIT_TIMEOUT) return result;
    int limit = -1;
    if (milliseconds != INFINITE) {
      uint64_t elapsed = vz::monotonic_ms() - start;
      if (elapsed >= milliseconds) return WAIT_TIMEOUT;
      limit = static_cast<int>(std::min<uint64_t>(milliseconds - elapsed, 1u << 30));
    }
    wait_for_change(objects, limit);
  }
}

}  // namespace

extern "C" DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return wait_objects(&handle, 1, false, milliseconds);
}

extern "C" DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all,
                                        DWORD milliseconds) {
  return wait_objects(handles, count, wait_all != FALSE, milliseconds);
}
