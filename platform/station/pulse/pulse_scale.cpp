/*
 * Converts between libpulse volumes and the station's decibel levels, pinning values at the
 * range's ends. It also spreads levels across a side's channels in both directions.
 */
#include "station/pulse/pulse_scale.h"

#include <algorithm>
#include <cmath>

namespace vz::station::pulse {

double db_from_volume(pa_volume_t v) {
  // The cut is half a step above the bottom, -95.75 dB. Every volume at or below it reads as -96,
  // so the lowest step stands for silence.
  if (v <= volume_from_db(kMinDb + kStepDb / 2)) return kMinDb;
  if (v >= PA_VOLUME_NORM) return kMaxDb;
  return std::clamp(pa_sw_volume_to_dB(v), kMinDb, kMaxDb);
}

pa_volume_t volume_from_db(double db) {
  if (std::isnan(db) || db <= kMinDb) return PA_VOLUME_MUTED;
  if (db >= kMaxDb) return PA_VOLUME_NORM;
  return pa_sw_volume_from_dB(db);
}

std::vector<double> levels_from(const pa_cvolume& v) {
  // A volume of 0 channels is read as 1 channel, using values[0]. A 12-channel volume yields 8
  // levels.
  const uint8_t n = std::clamp<uint8_t>(v.channels, 1, PA_CHANNELS_MAX);
  std::vector<double> levels(std::min<uint32_t>(n, kMaxStationChannels));
  for (size_t c = 0; c < levels.size(); ++c)
    levels[c] = db_from_volume(c < v.channels ? v.values[c] : v.values[0]);
  return levels;
}

pa_cvolume volume_from(const std::vector<double>& levels, uint8_t channels) {
  pa_cvolume v{};
  v.channels = std::clamp<uint8_t>(channels, 1, PA_CHANNELS_MAX);
  for (size_t c = 0; c < v.channels; ++c)
    v.values[c] = volume_from_db(levels[std::min(c, levels.size() - 1)]);
  return v;
}

}  // namespace vz::station::pulse
