// The audio model on its own: numbering, the bound mixer controls that show a side's
// level and mute, the mapping between mixer values and decibels, the defaults per
// direction and role, and the events each change reports.
#include "station/sound_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "machine/sound.h"
#include "protocol/sound_scale.h"
#include "station/errors.h"

namespace vz::station {
namespace {

using proto::SoundEvent;

// The built-in machine: the handset's device (1) and the built-in card (2), which
// holds every default.
class SoundModelTest : public ::testing::Test {
 protected:
  // Every built-in device is added, then the add events are dropped so each test sees only the
  // events of its own calls.
  void SetUp() override {
    for (const proto::SoundDevice& d : machine::default_sound().devices) model_.add(d, events_);
    events_.clear();
  }
  // find returns null for an unknown id (see OnlySoManyUnpluggedDevicesAreKept), so this helper is
  // only for ids known to exist.
  const proto::SoundDevice& device(uint32_t id) { return *model_.find(id); }
  // at() makes a wrong destination or control index throw instead of reading past the end.
  const proto::SoundControl& control(uint32_t id, size_t dest, size_t index) {
    return device(id).destinations.at(dest).line.controls.at(index);
  }
  // Clears the events as it reads them, so each check sees only the calls made since the last one.
  std::vector<uint8_t> kinds() {
    std::vector<uint8_t> k;
    for (const SoundEvent& e : events_) k.push_back(e.kind);
    events_.clear();
    return k;
  }

  SoundModel model_;
  std::vector<SoundEvent> events_;
};

TEST_F(SoundModelTest, DevicesLinesAndControlsAreNumbered) {
  const proto::SoundDevice& usb = device(1);
  EXPECT_EQ(usb.name, "USB Audio Device");
  EXPECT_EQ(usb.playback.endpoint_id, SoundModel::endpoint_id(1, proto::kRender));
  EXPECT_NE(usb.playback.endpoint_id, usb.recording.endpoint_id);
  ASSERT_EQ(usb.destinations.size(), 2u);
  EXPECT_EQ(usb.destinations[1].line.id, 1u);
  EXPECT_EQ(usb.destinations[1].sources.at(0).id, (1u << 16) | 1u);
  // Speaker: volume 1, mute 2; Wave: 3, 4; Recording Control: 5, 6; Microphone: 7, 8.
  EXPECT_EQ(control(1, 1, 0).id, 5u);
  // The speaker line's volume and mute are bound to the playback endpoint; the Wave source's
  // volume is not.
  EXPECT_TRUE(control(1, 0, 0).bound);
  EXPECT_TRUE(control(1, 0, 1).bound);
  EXPECT_FALSE(usb.destinations[0].sources[0].controls[0].bound);
  EXPECT_EQ(device(2).playback.default_roles, proto::kAllRoles);
  EXPECT_EQ(usb.playback.default_roles, 0);
}

// -6 dB on a -127..0 range gives 32845, about half of 65535, so the scale follows amplitude rather
// than decibels; decibels beyond the range are held to its ends (-500 gives 0, 3 gives 65535).
TEST(SoundScale, MixerValuesAndDecibelsMapBothWays) {
  struct Case {
    double min, max, db;
    int32_t value;
  } cases[] = {
      {-127, 0, -127, 0}, {-127, 0, 0, 65535}, {-127, 0, -6.0, 32845}, {0, 24, 12.0, 13157},
      {-127, 0, -500, 0}, {-127, 0, 3, 65535}, {-96, 0, -20, 6553},    {0, 24, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.db);
    EXPECT_EQ(proto::mixer_from_db(c.db, c.min, c.max), c.value);
  }
  EXPECT_NEAR(proto::db_from_mixer(32768, -127, 0), -6.0205, 1e-3);
  // Every mixer value reads back as itself after the trip through decibels.
  for (auto [min, max] : {std::pair{-127.0, 0.0}, {-45.0, 0.0}, {0.0, 24.0}})
    for (int32_t v = 0; v <= 65535; ++v)
      ASSERT_EQ(proto::mixer_from_db(proto::db_from_mixer(v, min, max), min, max), v) << min;
}

TEST_F(SoundModelTest, LevelsShowInTheBoundVolumeControlAndBack) {
  // kAllChannels writes both channels of the bound volume control: -6 dB becomes 32845 in each,
  // with one kLevelChanged naming that control.
  ASSERT_EQ(model_.set_level(1, proto::kRender, proto::kAllChannels, -6.0, events_), 0u);
  EXPECT_EQ(control(1, 0, 0).values, (std::vector<int32_t>{32845, 32845}));
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].kind, proto::kLevelChanged);
  EXPECT_EQ(events_[0].control, control(1, 0, 0).id);
  events_.clear();

  // One channel through the endpoint view.
  ASSERT_EQ(model_.set_level(1, proto::kRender, 1, -127.0, events_), 0u);
  EXPECT_EQ(control(1, 0, 0).values, (std::vector<int32_t>{32845, 0}));
  events_.clear();

  // Through the mixer: both channels at once, one event.
  uint32_t volume = control(1, 0, 0).id;
  // A write to the bound control flows back to the endpoint: 49152 reads as 20·log10(49152/65535),
  // about -2.5 dB.
  ASSERT_EQ(model_.set_control(1, volume, {49152, 16384}, events_), 0u);
  EXPECT_EQ(kinds(), std::vector<uint8_t>{proto::kLevelChanged});
  EXPECT_EQ(control(1, 0, 0).values, (std::vector<int32_t>{49152, 16384}));
  EXPECT_NEAR(device(1).playback.level_db[0], 20 * std::log10(49152 / 65535.0), 1e-3);

  // The same values again change nothing and tell nobody.
  ASSERT_EQ(model_.set_control(1, volume, {49152, 16384}, events_), 0u);
  EXPECT_TRUE(events_.empty());
}

TEST_F(SoundModelTest, MuteShowsInTheBoundMuteControl) {
  // Destination 1 is the recording side, so its mute control follows the capture endpoint's mute
  // in both directions.
  uint32_t mute = control(1, 1, 1).id;
  ASSERT_EQ(model_.set_control(1, mute, {1}, events_), 0u);
  EXPECT_TRUE(device(1).recording.muted);
  EXPECT_EQ(kinds(), std::vector<uint8_t>{proto::kMuteChanged});
  ASSERT_EQ(model_.set_mute(1, proto::kCapture, false, events_), 0u);
  EXPECT_EQ(control(1, 1, 1).values, std::vector<int32_t>{0});
  EXPECT_EQ(events_.at(0).control, mute);
}

TEST_F(SoundModelTest, OtherControlsKeepTheirOwnValues) {
  const proto::SoundControl& wave = device(1).destinations[0].sources[0].controls[0];
  uint32_t id = wave.id;
  // The Wave volume is unbound: values are clamped to 0..65535, only kControlChanged is told, and
  // the speaker volume keeps its starting 32768.
  ASSERT_EQ(model_.set_control(1, id, {70000, -5}, events_), 0u);
  EXPECT_EQ(wave.values, (std::vector<int32_t>{65535, 0}));  // held to the bounds
  EXPECT_EQ(kinds(), std::vector<uint8_t>{proto::kControlChanged});
  EXPECT_EQ(control(1, 0, 0).values, (std::vector<int32_t>{32768, 32768}));
}

TEST_F(SoundModelTest, BadWritesAreRefused) {
  struct Case {
    const char* what;
    uint32_t result;
  };
  std::vector<SoundEvent>& ev = events_;
  // The calls run as the list is built, left to right; each one fails, so no event may be
  // recorded.
  std::vector<Case> cases = {
      {"unknown device", model_.set_level(9, proto::kRender, 0, -1, ev)},
      {"bad flow", model_.set_level(1, 5, 0, -1, ev)},
      {"bad channel", model_.set_level(1, proto::kCapture, 1, 1, ev)},
      {"NaN level", model_.set_level(1, proto::kRender, 0, std::nan(""), ev)},
      {"unknown control", model_.set_control(1, 99, {1}, ev)},
      {"too few values", model_.set_control(1, 1, {1}, ev)},
      {"bad role", model_.set_default(1, proto::kRender, 8, ev)},
      {"bad state", model_.set_state(1, proto::kRender, 3, ev)},
  };
  // Paired by index with cases.
  uint32_t expected[] = {kErrorNotFound,         kErrorNotFound,        kErrorInvalidParameter,
                         kErrorInvalidParameter, kErrorNotFound,        kErrorInvalidParameter,
                         kErrorInvalidParameter, kErrorInvalidParameter};
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(cases[i].result, expected[i]) << cases[i].what;
  EXPECT_TRUE(events_.empty());
}

TEST_F(SoundModelTest, DefaultsMoveWithStateAndRemoval) {
  // The handset becomes the console default for playback only.
  ASSERT_EQ(model_.set_default(1, proto::kRender, 1u << proto::kConsole, events_), 0u);
  EXPECT_EQ(device(1).playback.default_roles, 1u << proto::kConsole);
  EXPECT_EQ(device(2).playback.default_roles, proto::kAllRoles & ~(1u << proto::kConsole));
  EXPECT_EQ(kinds(), std::vector<uint8_t>{proto::kDefaultChanged});

  // The built-in speakers are unplugged: their two roles go to the handset.
  ASSERT_EQ(model_.set_state(2, proto::kRender, proto::kStateUnplugged, events_), 0u);
  EXPECT_EQ(device(1).playback.default_roles, proto::kAllRoles);
  EXPECT_EQ(kinds(), (std::vector<uint8_t>{proto::kStateChanged, proto::kDefaultChanged,
                                           proto::kDefaultChanged}));
  // A side that is unplugged cannot take a default role.
  EXPECT_EQ(model_.set_default(2, proto::kRender, 1, events_), kErrorDeviceNotConnected);

  // The handset is unplugged too: nobody is left, and every role is reported gone.
  ASSERT_TRUE(model_.remove(1, events_));
  EXPECT_EQ(kinds(), (std::vector<uint8_t>{proto::kStateChanged, proto::kStateChanged,
                                           proto::kDefaultChanged, proto::kDefaultChanged,
                                           proto::kDefaultChanged}));
  // The built-in card's capture side was never unplugged, so it takes back every recording role.
  EXPECT_EQ(device(2).recording.default_roles, proto::kAllRoles);
  EXPECT_EQ(device(1).playback.default_roles, 0);
}

TEST_F(SoundModelTest, APluggedDeviceTakesTheRolesItClaims) {
  proto::SoundDevice d = machine::default_sound().devices[0];
  d.name = "USB Audio Device 2";
  d.recording.default_roles = 1u << proto::kCommunications;
  // The new device gets id 3; both its endpoints are announced, then its claim on the
  // communications role moves it away from the built-in card.
  uint32_t id = model_.add(d, events_);
  EXPECT_EQ(id, 3u);
  EXPECT_EQ(kinds(), (std::vector<uint8_t>{proto::kEndpointAdded, proto::kEndpointAdded,
                                           proto::kDefaultChanged}));
  EXPECT_EQ(device(3).recording.default_roles, 1u << proto::kCommunications);
  EXPECT_EQ(device(2).recording.default_roles, proto::kAllRoles & ~(1u << proto::kCommunications));
  // Unplugged, it stays with its endpoints not present; plugged again, it is the same
  // device. A device of another name is a new one: ids are not given out again.
  ASSERT_TRUE(model_.remove(3, events_));
  // A removed device stays listed with its endpoints not present; a second remove returns false
  // and level writes to it find nothing.
  EXPECT_EQ(device(3).recording.state, proto::kStateNotPresent);
  EXPECT_FALSE(model_.remove(3, events_)) << "already unplugged";
  EXPECT_EQ(model_.set_level(3, proto::kRender, proto::kAllChannels, -3.0, events_),
            kErrorNotFound);
  events_.clear();
  // The same name brings back id 3, reported as two state changes plus the default change for the
  // role it still claims.
  EXPECT_EQ(model_.add(d, events_), 3u);
  EXPECT_EQ(kinds(), (std::vector<uint8_t>{proto::kStateChanged, proto::kStateChanged,
                                           proto::kDefaultChanged}));
  EXPECT_EQ(device(3).playback.state, proto::kStateActive);
  // Two built-in devices plus the one plugged in again.
  EXPECT_EQ(model_.live_count(), 3u);
  d.name = "USB Audio Device 3";
  EXPECT_EQ(model_.add(d, events_), 4u);
}

TEST_F(SoundModelTest, OnlySoManyUnpluggedDevicesAreKept) {
  proto::SoundDevice d = machine::default_sound().devices[0];
  const size_t keep = SoundModel::kMaxRemovedKept;
  // keep + 1 cycles, each with a new name and therefore a new id, so one unplugged device too many
  // is kept.
  for (size_t i = 0; i <= keep; ++i) {
    d.name = "Phone " + std::to_string(i);
    // add returns the new id, which is removed at once.
    ASSERT_TRUE(model_.remove(model_.add(d, events_), events_));
  }
  EXPECT_EQ(model_.devices().size(), 2 + keep);
  EXPECT_EQ(model_.find(3), nullptr) << "the oldest one is forgotten";
  EXPECT_EQ(kinds().back(), proto::kEndpointRemoved);
}

TEST_F(SoundModelTest, ARenameIsCheckedAndTold) {
  EXPECT_EQ(model_.rename(1, "Desk Phone", events_), 0u);
  EXPECT_EQ(device(1).name, "Desk Phone");
  EXPECT_EQ(kinds(), (std::vector<uint8_t>{proto::kNameChanged, proto::kNameChanged}));
  // Renaming to the current name returns success but reports nothing; refused renames leave the
  // name as it was.
  EXPECT_EQ(model_.rename(1, "Desk Phone", events_), 0u);
  EXPECT_TRUE(events_.empty()) << "the same name changes nothing";
  EXPECT_EQ(model_.rename(1, "", events_), kErrorInvalidParameter);
  EXPECT_EQ(model_.rename(9, "x", events_), kErrorNotFound);
  EXPECT_EQ(device(1).name, "Desk Phone");
}

}  // namespace
}  // namespace vz::station
