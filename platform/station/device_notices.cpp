/*
 * Keeps device-change registrations in a map by id and turns device events into WM_DEVICECHANGE
 * sends through StationSends. Interface registrations match when they ask for the HID class or all
 * classes, and they get a DEV_BROADCAST_DEVICEINTERFACE_A record carrying the device path. Handle
 * registrations match by device number and get a DEV_BROADCAST_HANDLE carrying the client's own
 * handle and notify values. remove ends one registration of its owning process; thread_gone ends
 * every registration of a connection. Each event collects its targets first and sends afterwards.
 */
#include "station/device_notices.h"

#include <cstring>
#include <vector>

#include "dbt.h"
#include "protocol/protocol.h"
#include "winuser.h"

namespace vz::station {

namespace {

constexpr GUID kHidGuid = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// Registrations are compared as the raw bytes of the GUID struct, so class_guid must hold the same
// bytes in the same layout.
std::string guid_bytes(const GUID& g) {
  return std::string(reinterpret_cast<const char*>(&g), sizeof g);
}

bool wants_hid(const Notice& n) {
  return n.type == proto::kNotifyInterface &&
         (n.all_classes || n.class_guid == guid_bytes(kHidGuid));
}

// The size is the header up to dbcc_name, plus the path, plus a NUL. For a 20-byte path it is that
// offset plus 21. The vector starts zeroed, so the terminator is already there.
std::vector<uint8_t> interface_record(const std::string& path) {
  std::vector<uint8_t> rec(offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name) + path.size() + 1,
                           0);
  DEV_BROADCAST_DEVICEINTERFACE_A head{};
  head.dbcc_size = static_cast<DWORD>(rec.size());
  head.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  head.dbcc_classguid = kHidGuid;
  std::memcpy(rec.data(), &head, offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name));
  std::memcpy(rec.data() + offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name), path.data(),
              path.size());
  return rec;
}

// The client's handle and notify values go back exactly as the registration gave them.
std::vector<uint8_t> handle_record(uint64_t client_handle, uint64_t client_notify) {
  DEV_BROADCAST_HANDLE h{};
  h.dbch_size = sizeof h;
  h.dbch_devicetype = DBT_DEVTYP_HANDLE;
  h.dbch_handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(client_handle));
  h.dbch_hdevnotify = reinterpret_cast<HDEVNOTIFY>(static_cast<uintptr_t>(client_notify));
  std::vector<uint8_t> rec(sizeof h);
  std::memcpy(rec.data(), &h, sizeof h);
  return rec;
}

}  // namespace

uint32_t DeviceNotices::add(Notice n) {
  uint32_t id = next_id_++;
  notices_[id] = std::move(n);
  return id;
}

// An id that belongs to another process reports false and stays registered.
bool DeviceNotices::remove(uint32_t id, pid_t pid) {
  auto it = notices_.find(id);
  if (it == notices_.end() || it->second.pid != pid) return false;
  notices_.erase(it);
  return true;
}

void DeviceNotices::thread_gone(uint32_t conn) {
  std::erase_if(notices_, [&](const auto& n) { return n.second.conn == conn; });
}

// One send per matching registration, so a window registered twice hears the event twice.
void DeviceNotices::interface_event(uint32_t event, const std::string& path) {
  std::vector<uint32_t> targets;
  for (const auto& [id, n] : notices_)
    if (wants_hid(n)) targets.push_back(n.hwnd);
  for (uint32_t hwnd : targets)
    sends_.send(hwnd, WM_DEVICECHANGE, event, 1, interface_record(path));
}

uint32_t DeviceNotices::handle_registrations(uint32_t device) const {
  uint32_t count = 0;
  for (const auto& [id, n] : notices_)
    if (n.type == proto::kNotifyHandle && n.device == device) ++count;
  return count;
}

// Matching registrations are copied by value before any send, and done_each goes with every send.
void DeviceNotices::handle_event(uint32_t device, uint32_t event, StationSends::Done done_each) {
  std::vector<Notice> targets;
  for (const auto& [id, n] : notices_)
    if (n.type == proto::kNotifyHandle && n.device == device) targets.push_back(n);
  for (const Notice& n : targets)
    sends_.send(n.hwnd, WM_DEVICECHANGE, event, 1, handle_record(n.client_handle, n.client_notify),
                done_each);
}

// An unknown id or an interface registration sends nothing.
void DeviceNotices::registration_event(uint32_t id, uint32_t event) {
  auto it = notices_.find(id);
  if (it == notices_.end() || it->second.type != proto::kNotifyHandle) return;
  const Notice& n = it->second;
  sends_.send(n.hwnd, WM_DEVICECHANGE, event, 1, handle_record(n.client_handle, n.client_notify));
}

}  // namespace vz::station
