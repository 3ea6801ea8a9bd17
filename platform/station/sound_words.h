// The audio model's changes in words, as the station's log and the monitors show them.
#pragma once

#include <string>

#include "protocol/sound.h"

namespace vz::station {

// What one change did, without its device: "playback level -12.00 dB", "recording
// muted", "playback state notpresent", "capture default for console".
std::string sound_change_words(const proto::SoundEvent& e, const proto::SoundDevice* device);

// "sound device 3 \"USB Audio Device\"", the device's name escaped for one line.
std::string sound_device_words(uint32_t device, const std::string& name);

}  // namespace vz::station
