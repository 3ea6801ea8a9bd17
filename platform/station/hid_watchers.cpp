/*
 * Keeps, per device id, the connections following that device and which directions each wants.
 * report() frames one HidEvent and queues it to each interested watcher. gone() sends every
 * watcher a final event with its third field set and forgets the device. thread_gone() drops a
 * connection from every list.
 */
#include "station/hid_watchers.h"

#include <algorithm>

namespace vz::station {

void HidWatchers::add(uint32_t conn, const proto::HidWatch& w) {
  std::vector<Watcher>& list = by_device_[w.id];
  // A second watch from the same connection replaces its first, so a connection appears once per
  // device.
  std::erase_if(list, [&](const Watcher& x) { return x.conn == conn; });
  list.push_back({conn, w.inputs != 0, w.outputs != 0});
}

void HidWatchers::report(uint32_t device, bool output, uint64_t number, uint64_t time_us,
                         const std::vector<uint8_t>& report) {
  auto it = by_device_.find(device);
  if (it == by_device_.end()) return;
  std::vector<uint8_t> framed;  // made once, for the first watcher that wants it
  for (const Watcher& w : it->second) {
    if (!(output ? w.outputs : w.inputs)) continue;
    if (framed.empty())
      framed = transport::frame(proto::HidEvent{device, output ? uint8_t{1} : uint8_t{0},
                                                uint8_t{0}, number, time_us, report});
    conns_.queue(w.conn, framed);
  }
}

void HidWatchers::gone(uint32_t device, uint64_t time_us) {
  auto it = by_device_.find(device);
  if (it == by_device_.end()) return;
  const auto framed = transport::frame(proto::HidEvent{device, 0, 1, 0, time_us, {}});
  for (const Watcher& w : it->second) conns_.queue(w.conn, framed);
  by_device_.erase(it);
}

void HidWatchers::thread_gone(uint32_t conn) {
  for (auto it = by_device_.begin(); it != by_device_.end();) {
    std::erase_if(it->second, [&](const Watcher& w) { return w.conn == conn; });
    // A device left with no watcher is erased, so report() returns early for it.
    it = it->second.empty() ? by_device_.erase(it) : std::next(it);
  }
}

}  // namespace vz::station
