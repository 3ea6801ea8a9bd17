// Following one HID device's reports as the station tells of them (HidWatch): for
// `hid reports --follow` and `hid record`.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "protocol/protocol.h"

namespace vzctl {

class DeviceEvents {
 public:
  // Starts watching device id's input and/or output reports; fails when there is no
  // such device.
  DeviceEvents(uint32_t id, bool inputs, bool outputs);
  ~DeviceEvents();
  DeviceEvents(const DeviceEvents&) = delete;
  DeviceEvents& operator=(const DeviceEvents&) = delete;

  // The next report, waiting for it; nothing once the device is unplugged or the
  // station has stopped (which says so on standard error).
  std::optional<vz::proto::HidEvent> next();

 private:
  std::shared_ptr<std::deque<vz::proto::HidEvent>> arrived_;
};

}  // namespace vzctl
