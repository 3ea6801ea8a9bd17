// What the component's tests share: a station for its window, the Windows version
// that chooses its path, and the component itself, made on first use.
#pragma once

#include <gtest/gtest.h>

#include "Audiomixer.h"
#include "kernel/current_profile.h"
#include "support/station.h"

namespace vz::test {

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
