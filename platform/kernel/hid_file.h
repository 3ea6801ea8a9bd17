// Open handles on the machine's HID device interfaces: CreateFileA on an interface
// path gives one. Reads travel to the station and come back as completion packets on
// the reading thread's connection; the HID and notification libraries ask these
// handles what device they are open on.
#pragma once

#include <cstdint>

#include "protocol/protocol.h"
#include "wintypes.h"

namespace vz::kernel {

// The device behind an open HID handle; false when the handle is no such thing.
bool hid_device_of(HANDLE handle, proto::HidRecord& device);

// The station's number for an open HID handle, or 0.
uint32_t hid_station_handle(HANDLE handle);

}  // namespace vz::kernel
