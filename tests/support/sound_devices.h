// Audio devices for tests and benchmarks, plugged into the station's model directly.
#pragma once

#include <cstdint>
#include <string>

#include "client/thread_queue.h"
#include "protocol/sound.h"

namespace vz::test {

// A side as a simple USB device has it: two channels from -45 to 0 dB in 1.5 dB steps.
inline proto::SoundSide sound_side(const char* description, bool volume, bool mute) {
  proto::SoundSide s;
  s.present = 1;
  s.description = description;
  s.channels = 2;
  s.min_db = -45;
  s.max_db = 0;
  s.step_db = 1.5;
  s.has_volume = volume ? 1 : 0;
  s.has_mute = mute ? 1 : 0;
  s.level_db = {-12, -12};
  return s;
}

// A device with speakers and, when asked, a microphone; no mixer lines.
inline proto::SoundDevice sound_device(const std::string& name, bool volume = true,
                                       bool mute = true, bool microphone = true) {
  proto::SoundDevice d;
  d.name = name;
  d.playback = sound_side("Speakers", volume, mute);
  if (microphone) d.recording = sound_side("Microphone", volume, mute);
  return d;
}

// Plugs the device in; returns the station's record of it (id 0 on failure).
inline proto::SoundDevice plug(const proto::SoundDevice& d) {
  proto::SoundDevice added;
  client::ThreadQueue* q = client::ThreadQueue::current();
  if (!q || q->call(proto::SoundAdd{d}, added) != 0) added.id = 0;
  return added;
}

inline bool unplug(uint32_t device) {
  proto::Empty e;
  client::ThreadQueue* q = client::ThreadQueue::current();
  return q && q->call(proto::SoundRemove{device}, e) == 0;
}

// Unplugs the recording side of every device: speakers without a microphone.
inline bool unplug_every_microphone() {
  client::ThreadQueue* q = client::ThreadQueue::current();
  proto::SoundModel model;
  if (!q || q->call(proto::SoundList{}, model) != 0) return false;
  proto::Empty e;
  for (const proto::SoundDevice& d : model.devices)
    if (d.recording.present &&
        q->call(proto::SoundSetState{d.id, proto::kCapture, proto::kStateUnplugged}, e) != 0)
      return false;
  return true;
}

}  // namespace vz::test
