#include "hid_device_arg.h"

#include "numbers.h"

namespace vzctl {

CLI::Option* add_device_arg(CLI::App& command, uint32_t& id) {
  return command.add_option("ID", id, "the device's id (as `vzctl hid list` shows it)")
      ->required()
      ->type_name("")
      ->transform(number_in("a device id (1 to 4294967295)", 1, kMax32));
}

}  // namespace vzctl
