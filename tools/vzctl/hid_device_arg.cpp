/*
 * Binds the positional device id, from 1 to kMax32, with device-id completion. Finds one device's
 * record by listing every device and matching its id.
 */
#include "hid_device_arg.h"

#include "numbers.h"

namespace vzctl {

vz::proto::HidRecord device_record(uint32_t id) {
  for (const auto& d : ask(vz::proto::HidList{}, "listing the HID devices").devices)
    if (d.id == id) return d;
  throw Failure{"no HID device " + std::to_string(id)};
}

Arg& add_device_arg(Command& command, uint32_t& id) {
  return command.option("ID", id, "the device's id (as `vzctl hid list` shows it)")
      .required()
      .number("a device id (1 to 4294967295)", 1, kMax32)
      .completes(Values::hid_device);
}

}  // namespace vzctl
