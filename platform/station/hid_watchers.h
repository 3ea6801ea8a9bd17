// Connections that follow one HID device's reports as they come (HidWatch, for vzctl
// hid reports --follow and hid record): each gets a HidEvent per input or output
// report, and a last one when the device goes.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "protocol/protocol.h"
#include "station/connections.h"

namespace vz::station {

class HidWatchers {
 public:
  explicit HidWatchers(Connections& conns) : conns_(conns) {}

  void add(uint32_t conn, const proto::HidWatch& w);
  // A report put into the device (an input report) or written to it (an output report,
  // with its number in the device's output log).
  void report(uint32_t device, bool output, uint64_t number, uint64_t time_us,
              const std::vector<uint8_t>& report);
  // The device was removed: its watchers hear so, and are forgotten.
  void gone(uint32_t device, uint64_t time_us);
  void thread_gone(uint32_t conn);

 private:
  struct Watcher {
    uint32_t conn = 0;
    bool inputs = false;
    bool outputs = false;
  };

  Connections& conns_;
  std::map<uint32_t, std::vector<Watcher>> by_device_;
};

}  // namespace vz::station
