// The volume group over the handset's mixer: loading, the volume and mute keys with
// their repeat, and changes made by other programs.
#include "commctrl.h"
#include "sound_fixture.h"

namespace vz::panel_test {
namespace {

using namespace vz::panel;
namespace keys = vz::handset;

// Both speaker lines start above the top level of 49152, which is 12 steps of 4096. Loading clamps
// both lines and writes the result back. The microphone level, 30000, is already in range, so it
// is read without a write.
TEST_F(PanelSoundTest, TheGroupComesUpWithTheHandsetAndBringsTheSpeakerIntoRange) {
  SetValue(kSpeakerVolume, 65535);
  SetValue(kSourceVolume, 65535);
  Linked();
  EXPECT_TRUE(form_->suiGroupBoxVol->Enabled());
  EXPECT_TRUE(form_->suiButtonDefault->Enabled());
  EXPECT_EQ(form_->FHandsetOutName, "USB Audio Device");
  EXPECT_EQ(form_->suiTrackBarVolOut->Position(), 49152);
  EXPECT_EQ(Value(kSpeakerVolume), 49152) << "the mixer itself is brought into range";
  EXPECT_EQ(Value(kSourceVolume), 49152) << "the first source follows the speaker line";
  EXPECT_EQ(form_->suiTrackBarVolIn->Position(), 30000);
  EXPECT_EQ(Writes(kMicVolume), 0) << "loading writes nothing back";
  // The bridge losing the handset takes the group down, bars at their minimum.
  Periodic(0x001);
  EXPECT_FALSE(form_->suiGroupBoxVol->Enabled());
  EXPECT_EQ(form_->suiTrackBarVolOut->Position(), 0);
  EXPECT_EQ(Value(kSpeakerVolume), 49152) << "a group going down writes nothing";
}

// Each press and release adds 4096, so 12 presses reach 49152. The 13th press would exceed the
// top, so it is clamped to an unchanged value and no write is made, which keeps the write count at
// 12.
TEST_F(PanelSoundTest, TwelveVolumeUpPressesFromZeroReachTheTopAndAThirteenthWritesNothing) {
  Linked();
  const int before = Writes(kSpeakerVolume);
  for (int i = 1; i <= 13; ++i) {
    Key(keys::kVolumeUp);
    Key(keys::kNoKey);
    EXPECT_EQ(Value(kSpeakerVolume), std::min(i * 4096, 49152)) << i;
  }
  EXPECT_EQ(Writes(kSpeakerVolume) - before, 12);
}

// A press applies one step at once and each timer tick adds another, so three ticks give four
// steps. Volume down applies its own step at once.
TEST_F(PanelSoundTest, AHeldKeyRepeatsEveryTickAndAnotherKeyReplacesIt) {
  Linked();
  Key(keys::kVolumeUp);
  EXPECT_EQ(form_->TimerKeyRepeat->Interval(), 300u);
  EXPECT_TRUE(form_->TimerKeyRepeat->Enabled());
  for (int tick = 0; tick < 3; ++tick) form_->TimerKeyRepeatTimer(form_);
  EXPECT_EQ(Value(kSpeakerVolume), 4 * 4096);
  // Volume down without a release in between: volume up ends, volume down presses.
  Key(keys::kVolumeDown);
  EXPECT_EQ(Value(kSpeakerVolume), 3 * 4096);
  form_->TimerKeyRepeatTimer(form_);
  EXPECT_EQ(Value(kSpeakerVolume), 2 * 4096);
  Key(keys::kNoKey);
  EXPECT_FALSE(form_->TimerKeyRepeat->Enabled());
  EXPECT_EQ(Value(kSpeakerVolume), 2 * 4096);
}

// The mute is toggled once, on the press; the timer ticks while it is held must not toggle it
// again. The bridge must hear "mute 1" exactly once.
TEST_F(PanelSoundTest, AHeldMuteKeyTogglesTheMicrophoneOnceAndTheBridgeHearsOfIt) {
  Linked();
  bridge_->clear();
  Key(keys::kMute);
  for (int tick = 0; tick < 3; ++tick) form_->TimerKeyRepeatTimer(form_);
  Key(keys::kNoKey);
  EXPECT_TRUE(form_->suiCheckBoxVolIn->Checked());
  EXPECT_EQ(Value(kMicMute), 1);
  EXPECT_EQ(Writes(kMicMute), 1);
  EXPECT_EQ(MuteWord, 1u);
  ASSERT_TRUE(vz::test::eventually([&] { return !bridge_->received("mute").empty(); }));
  EXPECT_EQ(bridge_->received("mute"), Texts{"mute 1"});
}

TEST_F(PanelSoundTest, AMuteMadeElsewhereTicksTheBoxWithoutWritingBack) {
  Linked();
  bridge_->clear();
  SetValue(kMicMute, 1);
  // This sends by hand the change message the fake mixer would post, with the control id in
  // lParam, to the window the panel registered.
  SendMessageA(fakemm::calls().callbackWindow, MM_MIXM_CONTROL_CHANGE, 0x7000, kMicMute);
  Pump();
  EXPECT_TRUE(form_->suiCheckBoxVolIn->Checked());
  EXPECT_EQ(Writes(kMicMute), 0);
  ASSERT_TRUE(vz::test::eventually([&] { return !bridge_->received("mute").empty(); }));
  EXPECT_EQ(bridge_->received("mute"), Texts{"mute 1"});
}

// The bar is moved with a notifying message, so its handler runs once the queue is pumped. Setting
// the box's check writes the mute with no pump needed.
TEST_F(PanelSoundTest, MovingTheSpeakerBarWritesTheMixer) {
  Linked();
  SendMessageA(form_->suiTrackBarVolOut->Handle(), TBM_SETPOSNOTIFY, TRUE, 12288);
  Pump();
  EXPECT_EQ(Value(kSpeakerVolume), 12288);
  form_->suiCheckBoxVolOut->SetChecked(true);
  EXPECT_EQ(Value(kSpeakerMute), 1);
}

}  // namespace
}  // namespace vz::panel_test
