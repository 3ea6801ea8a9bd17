// The machine's sound devices in the profile: the "sound" key, its built-in default,
// and the checks a device passes before the station takes it (from the profile or
// from `vzctl sound add`).
//
//   "sound": {"backend": "profile" | "pulse", "server": ADDRESS, "devices": [{
//     "name": "USB Audio Device",                (required, at most 255 characters)
//     "caps_fail": false,                        (the wave capability queries fail)
//     "mixer_caps_fail": false,                  (the mixer's capability query fails)
//     "playback": SIDE, "recording": SIDE,       (at least one of the two)
//     "mixer": [DESTINATION, ...]}]}             (default: one per side, see below)
//   SIDE: {"description": "Speakers" / "Microphone", "channels": 1..8 (2 / 1),
//          "min_db", "max_db", "step_db" (-127, 0, 0.5 / 0, 24, 1.5), "volume": true,
//          "mute": true, "state": "active" | "disabled" | "notpresent" | "unplugged",
//          "level_db": a number or one per channel, "muted": false,
//          "default_for": ["console", "multimedia", "communications"],
//          "name_fail": false, "mute_fail": false}   (its name / its mute cannot be read)
//   DESTINATION: LINE plus "side": "playback" | "recording" | "none" and
//          "sources": [LINE, ...]; its first volume and mute controls show the side's
//          level and mute
//   LINE: {"name", "short_name", "component_type", "channels", "controls": [
//          {"type": "volume" | "mute" | "mixer" | "mux", "uniform", "multiple",
//           "disabled", "value": a number or a list}],
//          "info_fail": false, "controls_fail": false}   (its line info / its controls
//          cannot be read)
// The default mixer has a "Speaker" destination with a "Wave" source for the playback
// side and a "Recording Control" destination with a "Microphone" source for the
// recording side, each line with a volume and a mute as far as the side has them.
// With the "pulse" backend the devices are a PulseAudio server's sinks and sources
// (station/pulse/) instead of these; "server" is its address in libpulse's form
// ("unix:/run/user/1000/pulse/native"), empty for libpulse's own choice.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "protocol/sound.h"

namespace vz::machine {

inline constexpr const char* kProfileSound = "profile";
inline constexpr const char* kPulseSound = "pulse";

struct Sound {
  std::string backend = kProfileSound;
  std::string server;
  std::vector<proto::SoundDevice> devices;
  bool operator==(const Sound&) const = default;
};

// The built-in machine: the handset's "USB Audio Device" (speaker and microphone on
// one mixer) and a "Built-in Audio" card, which is the default in both directions.
Sound default_sound();

// Parses a device given as JSON text (as `vzctl sound add` takes it); throws
// ProfileError naming `label` and the field.
proto::SoundDevice parse_sound_device(std::string_view text, std::string_view label);
// The same with the device's name given apart: it takes the place of the text's own.
proto::SoundDevice parse_sound_device(std::string_view text, std::string_view label,
                                      const std::string& name);

// Why the backend settings cannot be taken, naming the field ("backend", "server"),
// or "".
std::string check_sound_backend(const std::string& backend, const std::string& server);

// Why the device cannot be taken (naming the field), or "" when it can.
std::string check_sound_device(const proto::SoundDevice& device);

}  // namespace vz::machine
