// The sound devices of the machine skypesim runs on, as the client lists them.
#pragma once

#include <string>
#include <vector>

namespace vz::skypesim {

// The station's wave output and input devices by product name, in UTF-8 as the client
// speaks (ClientModel::machine_devices);
// empty on a machine without sound devices or without winmm.dll.
std::vector<std::string> station_devices();

}  // namespace vz::skypesim
