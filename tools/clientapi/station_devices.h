// The machine's sound devices as the client lists them: the station's wave output and
// input devices by product name, in UTF-8 as the client speaks.
#pragma once

#include <string>
#include <vector>

namespace vz::clientapi {

struct WaveDevices {
  std::vector<std::string> outputs;
  std::vector<std::string> inputs;
};

// Empty lists on a machine without sound devices or without winmm.dll.
WaveDevices station_wave_devices();

}  // namespace vz::clientapi
