// How the two views number and name what the audio model holds, shared by the wave
// and mixer services, the endpoint services and the tools, so they cannot disagree.
#pragma once

#include <algorithm>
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

// UTF-8 text cut to at most `units` UTF-16 units, never inside a character: product
// names are counted in the wide characters Windows holds them in.
inline std::string cut_to_units(const std::string& utf8, size_t units) {
  size_t at = 0, used = 0;
  while (at < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    size_t bytes = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    const size_t width = bytes == 4 ? 2 : 1;  // beyond the BMP: a surrogate pair
    if (used + width > units) break;
    // A sequence cut short by the end of the text, or a stray byte, counts alone.
    bytes = std::min(bytes, utf8.size() - at);
    at += bytes;
    used += width;
  }
  return utf8.substr(0, at);
}

inline std::string product_name(const SoundDevice& d) {
  return cut_to_units(d.name, kMaxProductName);
}

// The endpoint's friendly name, as Windows forms it: "Speakers (USB Audio Device)".
inline std::string endpoint_name(const SoundDevice& d, uint8_t flow) {
  return d.side(flow).description + " (" + d.name + ")";
}

// Windows 6.0 and later name wave devices after their endpoints.
inline bool endpoint_wave_names(uint32_t windows_major) {
  return windows_major >= 6;
}

// The product name of the wave device of a side (UTF-8, at most 31 characters): the
// device's name, or the endpoint's friendly name where wave devices carry it.
inline std::string wave_name(const SoundDevice& d, uint8_t flow, bool endpoint_names) {
  return endpoint_names ? cut_to_units(endpoint_name(d, flow), kMaxProductName) : product_name(d);
}

}  // namespace vz::proto
