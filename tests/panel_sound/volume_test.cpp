// The volume group over the station's mixer: a held key that ends with the handset or
// the link, and a change another program makes to the speaker's Wave source line.
#include <algorithm>
#include <functional>

#include "commctrl.h"
#include "station_fixture.h"
#include "support/station.h"

namespace vz::panel_test {
namespace {

using namespace vz::panel;
namespace keys = vz::handset;

// Volume up held, then the handset or the link goes; when it comes back with no key
// down, the speaker's level stays where the key left it.
TEST_F(PanelStationTest, AHeldVolumeKeyEndsWithTheHandsetOrTheLink) {
  struct Case {
    const char* what;
    std::function<void()> loss;
  } cases[] = {
      {"the handset is pulled", [this] { Periodic(0x001); }},
      {"its release comes without the handset", [this] { Status(0x001, keys::kNoKey); }},
      {"the link is lost", [this] { form_->TimerDrvCheckTimer(form_); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StopPanel();
    StartPanel();
    Linked();
    const int32_t held = form_->suiTrackBarVolOut->Position() + 4096;
    Key(keys::kVolumeUp);
    EXPECT_EQ(Values(kSpeakerVolume).at(0), held);
    c.loss();
    EXPECT_FALSE(form_->TimerKeyRepeat->Enabled());
    Periodic(0x101);  // back, no key down
    EXPECT_TRUE(form_->suiGroupBoxVol->Enabled());
    PumpFor(700);
    EXPECT_EQ(Values(kSpeakerVolume).at(0), held);
    // The next level set by hand starts from there.
    SendMessageA(form_->suiTrackBarVolOut->Handle(), TBM_SETPOSNOTIFY, TRUE, 8192);
    Pump();
    EXPECT_EQ(Values(kSpeakerVolume).at(0), 8192);
  }
}

// A change made in another process to either of the speaker's lines sticks, and the
// other line and the bar follow it.
TEST_F(PanelStationTest, AChangeToEitherSpeakerLineMadeElsewhereSticks) {
  struct Case {
    const char* what;
    uint32_t changed, other;
    int32_t value;
  } cases[] = {{"the Wave source", kWaveVolume, kSpeakerVolume, 20000},
               {"the speaker line", kSpeakerVolume, kWaveVolume, 12000}};
  Linked();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto set =
        vz::test::run_vzctl("sound set " + std::to_string(handset_) + " --control " +
                            std::to_string(c.changed) + " --value " + std::to_string(c.value));
    ASSERT_EQ(set.code, 0) << set.out;
    const DWORD start = GetTickCount();
    while (Values(c.other).at(0) != c.value && GetTickCount() - start < 5000) PumpFor(20);
    PumpFor(100);
    EXPECT_EQ(Values(c.changed).at(0), c.value) << "the change sticks";
    EXPECT_EQ(Values(c.other).at(0), c.value) << "the other line follows";
    EXPECT_EQ(form_->suiTrackBarVolOut->Position(), c.value);
  }
}

// The group comes up with the handset: the speaker and its Wave source are brought
// into range, the microphone is read as it is; going down writes nothing.
TEST_F(PanelStationTest, TheGroupComesUpWithTheHandsetAndBringsTheSpeakerIntoRange) {
  SetValue(kSpeakerVolume, 65535);
  SetValue(kWaveVolume, 65535);
  SetValue(kRecordingVolume, 30000);
  Linked();
  EXPECT_TRUE(form_->suiGroupBoxVol->Enabled());
  EXPECT_TRUE(form_->suiButtonDefault->Enabled());
  EXPECT_EQ(form_->FHandsetOutName, "USB Phone");
  EXPECT_EQ(form_->suiTrackBarVolOut->Position(), 49152);
  EXPECT_EQ(Values(kSpeakerVolume).at(0), 49152) << "the mixer itself is brought into range";
  EXPECT_EQ(Values(kWaveVolume).at(0), 49152) << "the first source follows the speaker line";
  EXPECT_EQ(form_->suiTrackBarVolIn->Position(), 30000);
  EXPECT_EQ(Values(kRecordingVolume).at(0), 30000);
  // The bridge losing the handset takes the group down, bars at their minimum, and
  // writes nothing.
  const uint64_t before = Generation();
  Periodic(0x001);
  EXPECT_FALSE(form_->suiGroupBoxVol->Enabled());
  EXPECT_EQ(form_->suiTrackBarVolOut->Position(), 0);
  EXPECT_EQ(Values(kSpeakerVolume).at(0), 49152);
  EXPECT_EQ(Generation(), before) << "a group going down writes nothing";
  // Levels already in range are loaded without a write.
  StopPanel();
  StartPanel();
  const uint64_t loaded = Generation();
  Linked();
  EXPECT_EQ(form_->suiTrackBarVolOut->Position(), 49152);
  EXPECT_EQ(Generation(), loaded) << "loading writes nothing back";
}

TEST_F(PanelStationTest, TwelveVolumeUpPressesFromZeroReachTheTopAndAThirteenthWritesNothing) {
  SetValue(kSpeakerVolume, 0);
  SetValue(kWaveVolume, 0);
  Linked();
  for (int i = 1; i <= 13; ++i) {
    const uint64_t before = Generation();
    Key(keys::kVolumeUp);
    Key(keys::kNoKey);
    EXPECT_EQ(Values(kSpeakerVolume).at(0), std::min(i * 4096, 49152)) << i;
    EXPECT_EQ(Generation() != before, i <= 12) << i;
  }
}

TEST_F(PanelStationTest, AHeldKeyRepeatsEveryTickAndAnotherKeyReplacesIt) {
  SetValue(kSpeakerVolume, 0);
  SetValue(kWaveVolume, 0);
  Linked();
  Key(keys::kVolumeUp);
  EXPECT_EQ(form_->TimerKeyRepeat->Interval(), 300u);
  EXPECT_TRUE(form_->TimerKeyRepeat->Enabled());
  for (int tick = 0; tick < 3; ++tick) form_->TimerKeyRepeatTimer(form_);
  EXPECT_EQ(Values(kSpeakerVolume).at(0), 4 * 4096);
  // Volume down without a release in between: volume up ends, volume down presses.
  Key(keys::kVolumeDown);
  EXPECT_EQ(Values(kSpeakerVolume).at(0), 3 * 4096);
  form_->TimerKeyRepeatTimer(form_);
  EXPECT_EQ(Values(kSpeakerVolume).at(0), 2 * 4096);
  Key(keys::kNoKey);
  EXPECT_FALSE(form_->TimerKeyRepeat->Enabled());
  EXPECT_EQ(Values(kSpeakerVolume).at(0), 2 * 4096);
}

TEST_F(PanelStationTest, AHeldMuteKeyTogglesTheMicrophoneOnceAndTheBridgeHearsOfIt) {
  Linked();
  bridge_->clear();
  Key(keys::kMute);
  for (int tick = 0; tick < 3; ++tick) form_->TimerKeyRepeatTimer(form_);
  Key(keys::kNoKey);
  EXPECT_TRUE(form_->suiCheckBoxVolIn->Checked());
  EXPECT_EQ(Values(kRecordingMute).at(0), 1);
  EXPECT_EQ(MuteWord, 1u);
  ASSERT_TRUE(vz::test::eventually([&] {
    Pump();
    return !bridge_->received("mute").empty();
  }));
  PumpFor(100);
  // The station's echo of the panel's own write may report it again; a second toggle
  // would show as "mute 0".
  for (const std::string& line : bridge_->received("mute")) EXPECT_EQ(line, "mute 1");
}

// A mute set by another program ticks the box and reaches the bridge; the panel
// writes nothing back.
TEST_F(PanelStationTest, AMuteMadeElsewhereTicksTheBoxWithoutWritingBack) {
  Linked();
  bridge_->clear();
  SetValue(kRecordingMute, 1);
  const uint64_t after = Generation();
  ASSERT_TRUE(vz::test::eventually([&] {
    Pump();
    return form_->suiCheckBoxVolIn->Checked() && !bridge_->received("mute").empty();
  }));
  PumpFor(100);
  EXPECT_EQ(bridge_->received("mute"), Texts{"mute 1"});
  EXPECT_EQ(Generation(), after);
}

TEST_F(PanelStationTest, MovingTheSpeakerBarWritesTheMixer) {
  Linked();
  SendMessageA(form_->suiTrackBarVolOut->Handle(), TBM_SETPOSNOTIFY, TRUE, 12288);
  Pump();
  EXPECT_EQ(Values(kSpeakerVolume).at(0), 12288);
  form_->suiCheckBoxVolOut->SetChecked(true);
  EXPECT_EQ(Values(kSpeakerMute).at(0), 1);
}

}  // namespace
}  // namespace vz::panel_test
