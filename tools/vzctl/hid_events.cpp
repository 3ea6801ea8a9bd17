/*
 * Collects one device's HID events. The constructor installs a handler that decodes HidEvent
 * packets into a shared queue, then asks the station to watch the device. next() pumps packets
 * until the queue holds one. The destructor removes the handler.
 */
#include "hid_events.h"

#include <cstdio>

#include "hid_device_arg.h"
#include "station_link.h"

namespace vzctl {

namespace proto = vz::proto;
using vz::client::ThreadQueue;

DeviceEvents::DeviceEvents(uint32_t id, bool inputs, bool outputs)
    : arrived_(std::make_shared<std::deque<proto::HidEvent>>()) {
  ThreadQueue::register_handler(proto::kind_of<proto::HidEvent>,
                                [arrived = arrived_](ThreadQueue&, const vz::transport::Packet& p) {
                                  proto::HidEvent e;
                                  if (p.decode(e)) arrived->push_back(std::move(e));
                                });
  ask_device(
      proto::HidWatch{id, inputs ? uint8_t{1} : uint8_t{0}, outputs ? uint8_t{1} : uint8_t{0}}, id);
}

DeviceEvents::~DeviceEvents() {
  ThreadQueue::register_handler(proto::kind_of<proto::HidEvent>, nullptr);
}

std::optional<proto::HidEvent> DeviceEvents::next() {
  while (arrived_->empty()) {
    if (!station().wait_packets(-1)) {
      std::fprintf(stderr, "vzctl: the station stopped\n");
      return std::nullopt;
    }
  }
  proto::HidEvent e = std::move(arrived_->front());
  arrived_->pop_front();
  // An event marked gone ends the stream; it is not returned as a report.
  if (e.gone) return std::nullopt;
  return e;
}

}  // namespace vzctl
