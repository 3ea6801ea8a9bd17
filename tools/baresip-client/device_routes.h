// Where the client's sound devices lead in baresip: the name a station device goes by,
// and the "DRIVER,DEVICE" baresip opens for it ("alsa,plughw:CARD=Device"). The entry
// with the empty name stands for the system's default device.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vz::sip {

struct DeviceRoute {
  std::string name;
  std::string device;  // DRIVER,DEVICE
};

class DeviceRoutes {
 public:
  // "NAME=DRIVER,DEVICE" (NAME may be empty); nothing, and why, when it is not one.
  static std::optional<DeviceRoute> parse(std::string_view text, std::string& why);

  // A later entry for a name replaces an earlier one.
  void add(DeviceRoute route);
  // The device for a name, letter case ignored.
  std::optional<std::string> find(std::string_view name) const;
  const std::vector<DeviceRoute>& all() const { return routes_; }

 private:
  std::vector<DeviceRoute> routes_;
};

// The driver part of "DRIVER,DEVICE": the baresip module that serves it.
std::string_view driver_of(std::string_view device);

}  // namespace vz::sip
