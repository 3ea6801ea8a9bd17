/*
 * Parses device routes of the form NAME=DRIVER,DEVICE and keeps them in a list where names match
 * without regard to letter case. parse splits at the first '=', requires a driver made of ASCII
 * letters, digits and underscores before a comma, and rejects control characters anywhere. add
 * keeps one entry per name, and the newest wins.
 */
#include "device_routes.h"

#include <algorithm>

#include "text_util.h"

namespace vz::sip {

namespace {

bool driver_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool has_control_bytes(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

}  // namespace

// Example: "USB=alsa,plughw:CARD=Device" gives name "USB" and device "alsa,plughw:CARD=Device".
std::optional<DeviceRoute> DeviceRoutes::parse(std::string_view text, std::string& why) {
  // The first '=': a device may hold more ("alsa,plughw:CARD=Device"), a name may not.
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos) {
    why = "'" + std::string(text) + "' is not NAME=DRIVER,DEVICE";
    return std::nullopt;
  }
  DeviceRoute route{std::string(text.substr(0, equals)), std::string(text.substr(equals + 1))};
  const std::string_view driver = driver_of(route.device);
  // ",hw" leaves an empty driver, and "alsa" has no comma, so driver_of returns the whole device:
  // both are refused.
  if (driver.empty() || driver.size() == route.device.size() ||
      !std::all_of(driver.begin(), driver.end(), driver_char)) {
    why = "'" + route.device + "' is not DRIVER,DEVICE (a baresip audio module and its device)";
    return std::nullopt;
  }
  if (has_control_bytes(text)) {
    why = "a device route holds control characters";
    return std::nullopt;
  }
  return route;
}

void DeviceRoutes::add(DeviceRoute route) {
  // The replaced entry goes, and the new one moves to the end of the list.
  std::erase_if(routes_,
                [&](const DeviceRoute& r) { return clientapi::iequals(r.name, route.name); });
  routes_.push_back(std::move(route));
}

std::optional<std::string> DeviceRoutes::find(std::string_view name) const {
  for (const DeviceRoute& r : routes_)
    if (clientapi::iequals(r.name, name)) return r.device;
  return std::nullopt;
}

// With no comma the whole text is returned.
std::string_view driver_of(std::string_view device) {
  return device.substr(0, device.find(','));
}

}  // namespace vz::sip
