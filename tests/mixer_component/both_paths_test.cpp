// The component's one interface over both of its paths, with the same devices
// described as profile entries: what a device lacks reads as absent whichever path
// the Windows version chose.
#include <gtest/gtest.h>

#include <optional>
#include <tuple>

#include "component_fixture.h"
#include "machine/sound.h"
#include "support/sound_devices.h"

namespace vz::test {
namespace {

using panel::AnsiString;

TEST_F(ComponentTest, WhatADeviceLacksReadsAsAbsentOnBothPaths) {
  struct Case {
    const char* what;
    const char* device;
    bool volume;
    std::optional<int> mute;
  } cases[] = {
      {"volume and a set mute",
       R"({"name": "Path Phone", "playback": {"muted": true}, "recording": {"muted": true}})", true,
       1},
      {"no mute",
       R"({"name": "Path Phone", "playback": {"mute": false}, "recording": {"mute": false}})", true,
       std::nullopt},
      {"no volume",
       R"({"name": "Path Phone", "playback": {"volume": false}, "recording": {"volume": false}})",
       false, 0},
  };
  for (auto [path, major, minor] : {std::tuple{"mixer path", 5u, 1u}, {"endpoint path", 6u, 0u}}) {
    UseWindows(major, minor);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(path) + ": " + c.what);
      const uint32_t id = plug(machine::parse_sound_device(c.device, "device")).id;
      ASSERT_NE(id, 0u);
      {
        panel::TAudioMixer mixer(nullptr);
        mixer.Enum();
        AnsiString out, in;
        EXPECT_TRUE(mixer.ActiveMixer("Path Phone", "Path Phone", out, in, true));
        for (int dest : {0, 1}) {
          const std::optional<panel::TLineLevels> levels = mixer.Levels(dest, -1);
          ASSERT_TRUE(levels.has_value()) << dest;
          EXPECT_EQ(levels->Left.has_value(), c.volume) << dest;
          EXPECT_EQ(levels->Mute, c.mute) << dest;
          // The forwarder reports a missing mute: the mixer path as -1, the endpoint
          // path by leaving it as it was.
          int left = 0, right = 0, mute = 7;
          bool noVolume = true, noMute = false;
          ASSERT_TRUE(mixer.GetVolume(dest, -1, left, right, mute, noVolume, noMute));
          EXPECT_EQ(noMute, !c.mute.has_value()) << dest;
          EXPECT_EQ(mute, c.mute.value_or(major == 5 ? -1 : 7)) << dest;
          EXPECT_EQ(noVolume, !c.volume) << dest;
        }
      }
      unplug(id);
    }
  }
}

}  // namespace
}  // namespace vz::test
