// Between PulseAudio's software volumes and the station's decibel levels.
//
// The server's volumes are cubic in amplitude; their decibels come from libpulse
// (pa_sw_volume_to_dB / pa_sw_volume_from_dB), never from the raw value. A sink or
// source has no hardware range to report, so every mirrored side gets the same one:
// -96 dB to 0 dB in steps of 0.5 dB. 100% (PA_VOLUME_NORM) is 0 dB, the top; what the
// server holds above 100% also reads as the top. The bottom is silence: writing -96 dB
// sets the volume to 0, and any volume at or below -96 dB (about 2.5%) reads as -96.
// The mixer view maps 0..65535 onto this range as it does for every side.
//
// The station keeps at most 8 channels of a side; a sink or source with more (the
// server allows 32) shows its first 8, and a level written to channel 8 of the
// station's side goes to every server channel from the eighth on.
#pragma once

#include <pulse/volume.h>

#include <cstdint>
#include <vector>

namespace vz::station::pulse {

inline constexpr double kMinDb = -96.0;
inline constexpr double kMaxDb = 0.0;
inline constexpr double kStepDb = 0.5;
inline constexpr uint32_t kMaxStationChannels = 8;

double db_from_volume(pa_volume_t v);
pa_volume_t volume_from_db(double db);

// The station's levels of a server volume: one per channel, at most 8, at least 1.
std::vector<double> levels_from(const pa_cvolume& v);
// The server volume of the station's levels for a side of `channels` channels
// (1..PA_CHANNELS_MAX); `levels` must hold at least one.
pa_cvolume volume_from(const std::vector<double>& levels, uint8_t channels);

}  // namespace vz::station::pulse
