// The machine's sound devices as the control panel shows them, read from and written
// to the station's audio model: the n-th wave device of a direction is the n-th
// device whose side in that direction is active, as winmm numbers them.
#pragma once

#include <string>
#include <vector>

#include "mmdeviceapi.h"

namespace vz::rundll32 {

// The wave devices' product names as winmm gives them (ANSI code page), in device order.
std::vector<std::string> wave_names(EDataFlow flow);

// The wave device whose endpoint is the direction's default (console role); -1 for none.
int default_wave_device(EDataFlow flow);

// Makes that wave device's endpoint the direction's default for every role.
void set_default_wave_device(EDataFlow flow, int wave_device);

}  // namespace vz::rundll32
