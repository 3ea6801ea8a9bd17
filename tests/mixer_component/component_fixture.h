// What the component's tests share: a station for its window, the Windows version
// that chooses its path, the component itself, made on first use, devices plugged in
// for one test, and the levels GetVolume reports.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "Audiomixer.h"
#include "kernel/current_profile.h"
#include "machine/sound.h"
#include "support/sound_devices.h"
#include "support/station.h"

namespace vz::test {

// What GetVolume reports for a line, compared as a whole.
struct Levels {
  int left, right, mute;
  bool noVolume, noMute;
  bool operator==(const Levels&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Levels& l) {
  return os << l.left << "/" << l.right << " mute " << l.mute << " noVolume " << l.noVolume
            << " noMute " << l.noMute;
}

class ComponentTest : public ::testing::Test {
 protected:
  static void UseWindows(uint32_t major, uint32_t minor) {
    machine::Profile profile = *machine::current();
    profile.version.major = major;
    profile.version.minor = minor;
    machine::set_current(profile);
  }
  void TearDown() override {
    delete mixer_;
    mixer_ = nullptr;
    for (uint32_t id : plugged_) unplug(id);
  }
  panel::TAudioMixer& Mixer() {
    if (!mixer_) mixer_ = new panel::TAudioMixer(nullptr);
    return *mixer_;
  }
  // Plugs a device given as a profile entry in for this test; the station's record.
  proto::SoundDevice Plug(const std::string& json) {
    proto::SoundDevice d = plug(machine::parse_sound_device(json, "device"));
    EXPECT_NE(d.id, 0u) << json;
    plugged_.push_back(d.id);
    return d;
  }
  // The station's record of a device, with its current values.
  static proto::SoundDevice Stored(uint32_t device) {
    proto::SoundDevice d;
    if (client::ThreadQueue::current()->call(proto::SoundGet{device}, d) != 0) d = {};
    return d;
  }

  PrivateStation station_;
  panel::TAudioMixer* mixer_ = nullptr;
  std::vector<uint32_t> plugged_;
};

}  // namespace vz::test
