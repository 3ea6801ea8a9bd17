// The machine's sound devices as the Sound control panel lists them, and recording the
// chosen defaults where programs read them: the "Sound Mapper" values of the user's
// registry and the default endpoints of the endpoint view.
#pragma once

#include <string>
#include <vector>

namespace vz::rundll32 {

struct SoundChoices {
  std::vector<std::string> playback;  // wave output device names, in device order
  std::vector<std::string> recording;
  int playback_current = -1;  // the device recorded as the default, -1 for none
  int recording_current = -1;
};

SoundChoices read_sound_choices();

// Records the devices at those places of the lists (-1 leaves a direction alone).
void record_defaults(const SoundChoices& choices, int playback, int recording);

}  // namespace vz::rundll32
