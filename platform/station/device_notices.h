// Device-change registrations (RegisterDeviceNotificationA) and the WM_DEVICECHANGE
// notices the registered windows get.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>

#include "station/station_sends.h"

namespace vz::station {

struct Notice {  // one RegisterDeviceNotificationA
  uint32_t conn = 0;
  pid_t pid = 0;
  uint32_t hwnd = 0;
  uint8_t type = 0;  // proto::NotifyKind
  bool all_classes = false;
  std::string class_guid;
  uint32_t device = 0;  // outlives the handle: a closed handle still hears the removal
  uint64_t client_handle = 0;
  uint64_t client_notify = 0;
};

class DeviceNotices {
 public:
  explicit DeviceNotices(StationSends& sends) : sends_(sends) {}

  uint32_t add(Notice n);
  // Ends a registration of process pid; false when it has none by that id.
  bool remove(uint32_t id, pid_t pid);
  void thread_gone(uint32_t conn);

  // Tells the windows registered for HID interfaces that the device at path arrived
  // or went (event: DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE).
  void interface_event(uint32_t event, const std::string& path);
  // How many registrations there are for handles on the device.
  uint32_t handle_registrations(uint32_t device) const;
  // Tells the windows registered for handles on the device; done_each hears each answer.
  void handle_event(uint32_t device, uint32_t event, StationSends::Done done_each = {});
  // Tells the window of one handle registration (a registration on a device already gone).
  void registration_event(uint32_t id, uint32_t event);

 private:
  StationSends& sends_;
  std::map<uint32_t, Notice> notices_;
  uint32_t next_id_ = 1;
};

}  // namespace vz::station
