#include "kernel/handles.h"

#include <mutex>
#include <unordered_map>

#include "winbase.h"
#include "winerror.h"

namespace vz::kernel {
namespace {

// Handle values are multiples of 4, as on Windows, and never reused while the process
// runs, so a stale handle names nothing rather than someone else's object.
struct HandleTable {
  std::mutex mutex;
  uintptr_t next = 0x1000;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
};

HandleTable& table() {
  static HandleTable* t = new HandleTable;  // never destroyed: handles outlive static teardown
  return *t;
}

}  // namespace

HANDLE register_object(std::shared_ptr<KernelObject> object) {
  HandleTable& t = table();
  std::lock_guard lock(t.mutex);
  uintptr_t value = t.next;
  t.next += 4;
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> lookup(HANDLE handle) {
  HandleTable& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

bool close_handle(HANDLE handle) {
  std::shared_ptr<KernelObject> object;
  {
    HandleTable& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.objects.end()) return false;
    object = std::move(it->second);
    t.objects.erase(it);
  }
  object->on_close();  // outside the lock: closing may talk to the station
  return true;
}

}  // namespace vz::kernel

extern "C" BOOL CloseHandle(HANDLE handle) {
  if (!vz::kernel::close_handle(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
