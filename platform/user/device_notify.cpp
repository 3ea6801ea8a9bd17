// RegisterDeviceNotificationA / UnregisterDeviceNotification: a window asks for the
// WM_DEVICECHANGE notices of a device interface class or of one open device handle.
// The registration lives in the station, which sends the notices.
#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "client/thread_queue.h"
#include "dbt.h"
#include "kernel/hid_file.h"
#include "winbase.h"
#include "winerror.h"
#include "winuser.h"

namespace {

// HDEVNOTIFY values of this process, by the station's registration number.
struct Registrations {
  std::mutex mu;
  // Each registration takes the next value, which then rises by 4, so handles are never zero and
  // are never given out twice within the process.
  uintptr_t next = 0x5000;
  // Maps each HDEVNOTIFY value to the registration id the station returned.
  std::unordered_map<uintptr_t, uint32_t> ids;
};
Registrations& registrations() {
  static auto* r = new Registrations;
  return *r;
}

}  // namespace

extern "C" {

HDEVNOTIFY RegisterDeviceNotificationA(HANDLE recipient, LPVOID filter, DWORD flags) {
  if (flags & DEVICE_NOTIFY_SERVICE_HANDLE) {
    SetLastError(ERROR_INVALID_PARAMETER);  // no services on this machine
    return nullptr;
  }
  DEV_BROADCAST_HDR head{};
  if (!filter) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // Only the header is copied at first, because filters come in different sizes; dbch_size is
  // checked before any later field is read.
  std::memcpy(&head, filter, sizeof head);
  vz::proto::NotifyRegister req;
  req.hwnd = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(recipient));
  if (head.dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE &&
      head.dbch_size >= offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name)) {
    auto* f = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(filter);
    req.type = vz::proto::kNotifyInterface;
    req.all_classes = (flags & DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) ? 1 : 0;
    req.class_guid.assign(reinterpret_cast<const char*>(&f->dbcc_classguid), sizeof(GUID));
  } else if (head.dbch_devicetype == DBT_DEVTYP_HANDLE &&
             head.dbch_size >= offsetof(DEV_BROADCAST_HANDLE, dbch_hdevnotify)) {
    // A 32-bit program sizes this record 44; the fields read here lie within that.
    HANDLE handle;
    // The handle is copied out of the caller's bytes at its field's offset, not read through a
    // cast to the full structure.
    std::memcpy(&handle,
                static_cast<const uint8_t*>(filter) + offsetof(DEV_BROADCAST_HANDLE, dbch_handle),
                sizeof handle);
    req.type = vz::proto::kNotifyHandle;
    // The handle is translated to the station's own; a result of 0 refuses the registration with
    // ERROR_INVALID_HANDLE.
    req.handle = vz::kernel::hid_station_handle(handle);
    req.client_handle = reinterpret_cast<uintptr_t>(handle);
    if (!req.handle) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
  } else {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  auto* q = vz::client::ThreadQueue::current();
  // Without a queue there is no station to ask; nullptr is returned without setting a last error.
  if (!q) return nullptr;
  Registrations& r = registrations();
  uintptr_t value;
  {
    std::lock_guard lock(r.mu);
    value = r.next;
    r.next += 4;
  }
  req.client_notify = value;
  vz::proto::NotifyRegistered rep;
  // A nonzero reply from the station becomes the last error.
  if (uint32_t err = q->call(req, rep)) {
    SetLastError(err);
    return nullptr;
  }
  // The entry is added only after the station has agreed; the lock is taken again because it was
  // not held during the call.
  std::lock_guard lock(r.mu);
  r.ids[value] = rep.id;
  return reinterpret_cast<HDEVNOTIFY>(value);
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY handle) {
  Registrations& r = registrations();
  uint32_t id;
  {
    std::lock_guard lock(r.mu);
    // An unknown handle, or one already unregistered, gets ERROR_INVALID_HANDLE.
    auto it = r.ids.find(reinterpret_cast<uintptr_t>(handle));
    if (it == r.ids.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    id = it->second;
    // The entry is removed before the station is asked, so the handle is gone here even when the
    // station call fails.
    r.ids.erase(it);
  }
  auto* q = vz::client::ThreadQueue::current();
  if (!q) return FALSE;
  vz::proto::Empty e;
  if (uint32_t err = q->call(vz::proto::NotifyUnregister{id}, e)) {
    SetLastError(err);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
