// Where a line or a control sits in a device's mixer, which controls carry a side's volume
// and mute, and how many values a control holds: one answer for the station, winmm and vzctl.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "protocol/sound.h"

namespace vz::proto {

struct LinePlace {
  const SoundLine* line = nullptr;
  const SoundDestination* destination = nullptr;
  uint32_t dest_index = 0;
  uint32_t source_index = 0;
  bool source = false;
};

struct ControlPlace {
  const SoundControl* control = nullptr;
  LinePlace line;
  // The side whose level or mute the control shows, kNoSide for a control of its own.
  uint8_t side() const {
    return control && control->bound && !line.source ? line.destination->side : kNoSide;
  }
};

inline LinePlace find_line(const SoundDevice& d, uint32_t line_id) {
  for (size_t di = 0; di < d.destinations.size(); ++di) {
    const SoundDestination& dst = d.destinations[di];
    const auto dest_index = static_cast<uint32_t>(di);
    if (dst.line.id == line_id) return {&dst.line, &dst, dest_index, 0, false};
    for (size_t si = 0; si < dst.sources.size(); ++si)
      if (dst.sources[si].id == line_id)
        return {&dst.sources[si], &dst, dest_index, static_cast<uint32_t>(si), true};
  }
  return {};
}

inline ControlPlace find_control(const SoundDevice& d, uint32_t control_id) {
  auto in = [control_id](const SoundLine& l) -> const SoundControl* {
    for (const SoundControl& c : l.controls)
      if (c.id == control_id) return &c;
    return nullptr;
  };
  for (size_t di = 0; di < d.destinations.size(); ++di) {
    const SoundDestination& dst = d.destinations[di];
    const auto dest_index = static_cast<uint32_t>(di);
    if (const SoundControl* c = in(dst.line)) return {c, {&dst.line, &dst, dest_index, 0, false}};
    for (size_t si = 0; si < dst.sources.size(); ++si)
      if (const SoundControl* c = in(dst.sources[si]))
        return {c, {&dst.sources[si], &dst, dest_index, static_cast<uint32_t>(si), true}};
  }
  return {};
}

// The first volume or mute control of the destination that shows the side.
inline const SoundControl* bound_control(const SoundDevice& d, uint8_t side, uint8_t kind) {
  for (const SoundDestination& dst : d.destinations) {
    if (dst.side != side) continue;
    for (const SoundControl& c : dst.line.controls)
      if (c.bound && c.kind == kind) return &c;
  }
  return nullptr;
}

// A mixer or mux control holds one value per item (source line) for each channel.
inline size_t items_per_channel(const SoundControl& c) {
  return c.multiple ? std::max<uint32_t>(c.items, 1) : 1;
}

// Values held: one set for all channels when uniform, else one per channel of its line.
inline size_t value_count(const SoundControl& c, uint32_t line_channels) {
  return (c.uniform ? 1 : line_channels) * items_per_channel(c);
}

}  // namespace vz::proto
