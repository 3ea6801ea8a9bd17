// The device id argument of the hid commands, and requests about one device.
#pragma once

#include <cstdint>
#include <string>

#include "command_line.h"
#include "station_link.h"

namespace vzctl {

// A positional device id (as `hid add` printed it).
Arg& add_device_arg(Command& command, uint32_t& id);

// What the station knows of device id; fails with "no HID device ID" when there is none.
vz::proto::HidRecord device_record(uint32_t id);

// A request about device `id`; fails with "no HID device ID" when there is none.
template <typename Req>
typename Req::Reply ask_device(const Req& req, uint32_t id) {
  typename Req::Reply rep;
  uint32_t err = station().call(req, rep);
  if (err == ERROR_NOT_FOUND) throw Failure{"no HID device " + std::to_string(id)};
  if (err) throw Failure{"HID device " + std::to_string(id) + ": " + error_words(err)};
  return rep;
}

}  // namespace vzctl
