// What the component's tests share: a station for its window, the Windows version
// that chooses its path, the component itself, made on first use, and the levels
// GetVolume reports.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "Audiomixer.h"
#include "kernel/current_profile.h"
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
  void TearDown() override { delete mixer_; }
  panel::TAudioMixer& Mixer() {
    if (!mixer_) mixer_ = new panel::TAudioMixer(nullptr);
    return *mixer_;
  }

  PrivateStation station_;
  panel::TAudioMixer* mixer_ = nullptr;
};

}  // namespace vz::test
