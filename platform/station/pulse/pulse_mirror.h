// What the station makes of a PulseAudio server's sinks and sources: which of them
// are one device, and the station device they become. Plain data, so it is checked
// without a server.
#pragma once

#include <pulse/def.h>
#include <pulse/volume.h>

#include <cstdint>
#include <string>

#include "protocol/sound.h"

namespace vz::station::pulse {

// A sink (kRender) or a source (kCapture) as the server describes it. Monitor sources
// are not sides: they stand for no device of their own.
struct ServerSide {
  uint8_t flow = proto::kRender;
  uint32_t index = PA_INVALID_INDEX;
  std::string name;         // the server's name ("alsa_output.usb-...")
  std::string description;  // device.description
  uint32_t card = PA_INVALID_INDEX;
  std::string bus_path;  // device.bus_path
  pa_cvolume volume{};
  bool muted = false;
};

// Sides with the same key are one device: those of one card, else those of one bus
// path; any other side is a device of its own.
std::string device_key(const ServerSide& side);

// The station's device for a sink, a source, or both (one may be null): named from the
// sink's description (the source's when there is no sink), with their channels, levels
// and mutes, on the range pulse_scale.h gives, and the default mixer.
proto::SoundDevice station_device(const ServerSide* sink, const ServerSide* source);

}  // namespace vz::station::pulse
