// How the two views number and name what the audio model holds, shared by the wave
// and mixer services, the endpoint services and the tools, so they cannot disagree.
#pragma once

#include <string>
#include <vector>

#include "protocol/sound.h"

namespace vz::proto {

// Product names of wave devices and mixers hold 31 characters (MAXPNAMELEN 32).
inline constexpr size_t kMaxProductName = 31;

inline bool side_active(const SoundDevice& d, uint8_t flow) {
  const SoundSide& s = d.side(flow);
  return s.present && s.state == kStateActive;
}

// The wave devices of a direction: one per active side, in device order.
inline std::vector<const SoundDevice*> wave_devices(const SoundModel& m, uint8_t flow) {
  std::vector<const SoundDevice*> out;
  for (const SoundDevice& d : m.devices)
    if (side_active(d, flow)) out.push_back(&d);
  return out;
}

// A device shows a mixer while it has mixer lines and an active side.
inline bool is_mixer(const SoundDevice& d) {
  return !d.destinations.empty() && (side_active(d, kRender) || side_active(d, kCapture));
}

// The mixers, in device order.
inline std::vector<const SoundDevice*> mixer_devices(const SoundModel& m) {
  std::vector<const SoundDevice*> out;
  for (const SoundDevice& d : m.devices)
    if (is_mixer(d)) out.push_back(&d);
  return out;
}

// Where a device stands in a list of the views above; -1 when it is not there.
inline int index_in(const std::vector<const SoundDevice*>& list, uint32_t device) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i]->id == device) return static_cast<int>(i);
  return -1;
}

inline std::string product_name(const SoundDevice& d) {
  return d.name.substr(0, kMaxProductName);
}

// The endpoint's friendly name, as Windows forms it: "Speakers (USB Audio Device)".
inline std::string endpoint_name(const SoundDevice& d, uint8_t flow) {
  return d.side(flow).description + " (" + d.name + ")";
}

}  // namespace vz::proto
