// The one mapping between a side's decibel level and the value its mixer volume
// control shows (0..65535): linear in amplitude, 0 the range's minimum and 65535
// its maximum, the curve the panel itself uses for endpoint levels. Values are
// rounded to the nearest step, so a value written through the mixer reads back the
// same, and a level written in decibels reads back as that level.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vz::proto {

inline constexpr int32_t kMixerVolumeMax = 65535;

// The amplitude of the range's minimum relative to its maximum.
inline double sound_floor(double min_db, double max_db) {
  return std::pow(10.0, (min_db - max_db) / 20.0);
}

inline int32_t mixer_from_db(double db, double min_db, double max_db) {
  if (!(max_db > min_db)) return kMixerVolumeMax;
  db = std::clamp(std::isnan(db) ? min_db : db, min_db, max_db);
  double base = sound_floor(min_db, max_db);
  double amp = std::pow(10.0, (db - max_db) / 20.0);
  double v = std::round((amp - base) / (1.0 - base) * kMixerVolumeMax);
  return static_cast<int32_t>(std::clamp(v, 0.0, double{kMixerVolumeMax}));
}

inline double db_from_mixer(int32_t value, double min_db, double max_db) {
  if (!(max_db > min_db)) return max_db;
  value = std::clamp(value, 0, kMixerVolumeMax);
  if (value == 0) return min_db;
  if (value == kMixerVolumeMax) return max_db;
  double base = sound_floor(min_db, max_db);
  double amp = base + (1.0 - base) * value / double{kMixerVolumeMax};
  return std::clamp(max_db + 20.0 * std::log10(amp), min_db, max_db);
}

}  // namespace vz::proto
