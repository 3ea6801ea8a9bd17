// What the HID area asks of a backend that mirrors real devices: whether a device is one
// of its own, sending an output report to it, and hearing that the station dropped it.
// The backend plugs, feeds and pulls its devices through HidArea's plug, feed and pull.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace vz::station {

class HidBackend {
 public:
  // Runs on the station's loop with 0 or the Windows error the write ended with.
  using WriteDone = std::function<void(uint32_t error)>;

  virtual ~HidBackend() = default;
  virtual bool owns(uint32_t device) const = 0;
  // Sends one whole output report (report id first) to the device behind `device`.
  virtual void write(uint32_t device, std::vector<uint8_t> report, WriteDone done) = 0;
  // The device has left the station (pulled by the backend or removed by a tool).
  virtual void removed(uint32_t device) = 0;
};

}  // namespace vz::station
