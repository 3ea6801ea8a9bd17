// "SetupApi.dll": the present HID interfaces, listed from the station when a set is
// made, and the path each one is opened by.
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/thread_queue.h"
#include "setupapi.h"
#include "winbase.h"
#include "winerror.h"

namespace {

constexpr GUID kHidGuid = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
// The set-up class the HID devices belong to ("HIDClass").
constexpr GUID kHidSetupClass = {
    0x745A17A0, 0x74D3, 0x11D0, {0xB6, 0xFE, 0x00, 0xA0, 0xC9, 0x0F, 0x57, 0xDA}};

bool same(const GUID& a, const GUID& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

struct DeviceSet {
  std::vector<std::string> paths;  // the interfaces present when the set was made
  // Which interface each caller record was last filled with; a record sized as a
  // 32-bit program sizes it has no room for our own mark.
  std::unordered_map<const void*, DWORD> filled;
};

struct Sets {
  std::mutex mu;
  std::set<DeviceSet*> live;
};
Sets& sets() {
  static auto* s = new Sets;
  return *s;
}

// Runs fn on the set under the lock; false (ERROR_INVALID_HANDLE) when it is no set.
template <typename F>
bool with_set(HDEVINFO handle, F fn) {
  std::lock_guard lock(sets().mu);
  auto* set = static_cast<DeviceSet*>(handle);
  if (!sets().live.count(set)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return fn(*set);
}

bool record_size_ok(DWORD size, size_t full) {
  return size == SP_RECORD_SIZE_32 || size == full;
}

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

extern "C" {

HDEVINFO SetupDiGetClassDevsA(const GUID* classGuid, LPCSTR, HWND, DWORD flags) {
  if (!classGuid && !(flags & DIGCF_ALLCLASSES)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto* set = new DeviceSet;
  if ((flags & DIGCF_ALLCLASSES) || same(*classGuid, kHidGuid)) {
    auto* q = vz::client::ThreadQueue::current();
    vz::proto::HidDeviceList list;
    uint32_t err = q ? q->call(vz::proto::HidList{}, list) : ERROR_NOT_READY;
    if (err) {
      delete set;
      SetLastError(err);
      return INVALID_HANDLE_VALUE;
    }
    for (auto& d : list.devices) set->paths.push_back(std::move(d.path));
  }
  std::lock_guard lock(sets().mu);
  sets().live.insert(set);
  return set;
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO handle, PSP_DEVINFO_DATA, const GUID* interfaceClassGuid,
                                 DWORD memberIndex, PSP_DEVICE_INTERFACE_DATA data) {
  return with_set(handle, [&](DeviceSet& set) -> bool {
    if (!data || !interfaceClassGuid) return fail(ERROR_INVALID_PARAMETER);
    if (!record_size_ok(data->cbSize, sizeof *data)) return fail(ERROR_INVALID_USER_BUFFER);
    if (!same(*interfaceClassGuid, kHidGuid) || memberIndex >= set.paths.size())
      return fail(ERROR_NO_MORE_ITEMS);
    data->InterfaceClassGuid = kHidGuid;
    data->Flags = SPINT_ACTIVE;
    if (data->cbSize == sizeof *data) data->Reserved = memberIndex + 1;
    set.filled[data] = memberIndex;
    return true;
  });
}

BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO handle, PSP_DEVICE_INTERFACE_DATA data,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD detailSize,
                                      PDWORD requiredSize, PSP_DEVINFO_DATA deviceInfo) {
  return with_set(handle, [&](DeviceSet& set) -> bool {
    if (!data || !record_size_ok(data->cbSize, sizeof *data)) return fail(ERROR_INVALID_PARAMETER);
    DWORD index;
    if (data->cbSize == sizeof *data && data->Reserved != 0) {
      index = static_cast<DWORD>(data->Reserved - 1);
    } else {
      auto it = set.filled.find(data);
      if (it == set.filled.end()) return fail(ERROR_INVALID_PARAMETER);
      index = it->second;
    }
    if (index >= set.paths.size()) return fail(ERROR_INVALID_PARAMETER);
    const std::string& path = set.paths[index];
    DWORD need = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) +
                                    path.size() + 1);
    if (requiredSize) *requiredSize = need;
    if (!detail) return fail(detailSize ? ERROR_INVALID_USER_BUFFER : ERROR_INSUFFICIENT_BUFFER);
    // The fixed part as a 32-bit program counts it (5), or as we do.
    if (detail->cbSize != 5 && detail->cbSize != sizeof *detail)
      return fail(ERROR_INVALID_USER_BUFFER);
    if (detailSize < need) return fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(detail->DevicePath, path.c_str(), path.size() + 1);
    if (deviceInfo) {
      if (!record_size_ok(deviceInfo->cbSize, sizeof *deviceInfo))
        return fail(ERROR_INVALID_USER_BUFFER);
      deviceInfo->ClassGuid = kHidSetupClass;
      deviceInfo->DevInst = index + 1;
      if (deviceInfo->cbSize == sizeof *deviceInfo) deviceInfo->Reserved = 0;
    }
    return true;
  });
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO handle) {
  DeviceSet* set = static_cast<DeviceSet*>(handle);
  {
    std::lock_guard lock(sets().mu);
    if (!sets().live.erase(set)) return fail(ERROR_INVALID_HANDLE);
  }
  delete set;
  return TRUE;
}

}  // extern "C"
