// TAudioMixer on the mixer path, over the fake wave and mixer services: pairing the
// devices, the tree of the open mixer, volumes and mutes, and the change events.
#include "mixer_path.h"

#include <gtest/gtest.h>

#include "component_fixture.h"
#include "fake_winmm.h"
#include "kernel/current_profile.h"
#include "mixer_tree.h"
#include "support/station.h"
#include "support/test_window.h"

namespace vz::test {
namespace {

using fakemm::Control;
using fakemm::Destination;
using fakemm::Line;
using panel::AnsiString;

constexpr DWORD kVolume = MIXERCONTROL_CONTROLTYPE_VOLUME;
constexpr DWORD kMute = MIXERCONTROL_CONTROLTYPE_MUTE;
constexpr DWORD kMux = MIXERCONTROL_CONTROLTYPE_MUX;
constexpr DWORD kUniform = MIXERCONTROL_CONTROLF_UNIFORM;
constexpr DWORD kMultiple = MIXERCONTROL_CONTROLF_MULTIPLE;
constexpr DWORD kDisabled = MIXERCONTROL_CONTROLF_DISABLED;

// A sound device's mixer, control ids counted from `base`: a speaker destination
// (volume 1, mute 2) with a wave source (volume 3, mute 4), and a recording
// destination with a mux of its two sources (5) and a volume (6); the microphone
// source has a volume (7) and no mute of its own, the line-in source a volume (8).
fakemm::Mixer Device(DWORD base) {
  Destination speakers;
  speakers.name = "Speakers";
  speakers.controls = {{base + 1, kVolume, 0, 0, {40000, 50000}},
                       {base + 2, kMute, kUniform, 0, {0}}};
  Line wave{
      "Wave", 2, {{base + 3, kVolume, 0, 0, {100, 200}}, {base + 4, kMute, kUniform, 0, {1}}}};
  speakers.sources = {wave};
  Destination recording;
  recording.name = "Recording";
  recording.controls = {{base + 5, kMux, kUniform | kMultiple, 2, {0, 1}},
                        {base + 6, kVolume, 0, 0, {7000, 8000}}};
  recording.sources = {Line{"Microphone", 1, {{base + 7, kVolume, 0, 0, {3000}}}},
                       Line{"Line In", 2, {{base + 8, kVolume, 0, 0, {10, 20}}}}};
  fakemm::Mixer mixer;
  mixer.destinations = {speakers, recording};
  return mixer;
}

class MixerPath : public ComponentTest {
 protected:
  void SetUp() override {
    UseWindows(5, 1);
    fakemm::machine() = {};
    fakemm::calls() = {};
    fakemm::machine().mixers = {Device(100), Device(200), Device(300)};
    Mixer().Enum();
  }
  bool Activate(AnsiString& out, AnsiString& in) {
    return Mixer().ActiveMixer("USB", "USB", out, in, true);
  }
  bool ActivateHandset() {
    fakemm::machine().outs = {{"USB Audio Device", 1}};
    fakemm::machine().ins = {{"USB Audio Device", 1}};
    AnsiString out, in;
    return Activate(out, in);
  }
};

TEST_F(MixerPath, PairsPlaybackAndRecordingOnOneMixer) {
  struct Case {
    const char* what;
    std::vector<fakemm::WaveDevice> outs, ins;
    bool active;
    const char* out;
    const char* in;
    int opened;
  } cases[] = {
      {"the later of two matching pairs",
       {{"USB Audio Device", 1}, {"Realtek HD Audio", 0}, {"USB Audio Device 2", 2}},
       {{"USB Audio Device 2", 2}, {"USB Audio Device", 1}},
       true,
       "USB Audio Device 2",
       "USB Audio Device 2",
       2},
      {"a recording device of the right name on another mixer",
       {{"USB Audio Device", 1}},
       {{"Realtek HD Audio", 1}, {"USB Audio Device", 2}},
       false,
       "",
       "",
       -1},
      {"names are matched with their letter case",
       {{"usb audio device", 1}},
       {{"usb audio device", 1}},
       false,
       "",
       "",
       -1},
      {"no mixer for either device",
       {{"USB Audio Device", -1}},
       {{"USB Audio Device", -1}},
       false,
       "",
       "",
       -1},
      {"the first recording device that fits",
       {{"USB Audio Device", 1}},
       {{"USB Audio Device A", 1}, {"USB Audio Device B", 1}},
       true,
       "USB Audio Device",
       "USB Audio Device A",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fakemm::machine().outs = c.outs;
    fakemm::machine().ins = c.ins;
    fakemm::calls().opens = 0;
    AnsiString out = "x", in = "y";
    EXPECT_EQ(Activate(out, in), c.active);
    EXPECT_EQ(Mixer().Active(), c.active);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(in, c.in);
    EXPECT_EQ(fakemm::calls().opened, c.opened);
    EXPECT_LE(fakemm::calls().opens, 1);
  }
}

TEST_F(MixerPath, AMixerWithOneReadableDestinationIsRefused) {
  fakemm::machine().mixers[1].destinations[1].readable = false;
  EXPECT_FALSE(ActivateHandset());
  EXPECT_EQ(fakemm::calls().opens, 1);
  EXPECT_EQ(fakemm::calls().opened, -1);  // opened, then closed again
  EXPECT_EQ(Mixer().MixerPath()->FDestinations, nullptr);
  fakemm::machine().mixers[1] = Device(200);
  fakemm::machine().mixers[1].capsReadable = false;
  EXPECT_FALSE(ActivateHandset());
  EXPECT_EQ(fakemm::calls().opened, -1);
}

TEST_F(MixerPath, WaveDeviceNames) {
  fakemm::machine().outs = {
      {"Realtek HD Audio", 0}, {"Broken", 0, false}, {"USB Audio Device with a long nam", 1}};
  fakemm::machine().ins = {{"USB Audio Device", 1}};
  EXPECT_EQ(Mixer().WaveOutDevNum(), 3);
  EXPECT_EQ(Mixer().WaveInDevNum(), 1);
  EXPECT_EQ(Mixer().WaveOutDevNormalName(0), "Realtek HD Audio");
  EXPECT_EQ(Mixer().WaveOutDevShortName(0), "Realtek HD Audio");
  EXPECT_EQ(Mixer().WaveOutDevNormalName(1), "");  // its capabilities cannot be read
  EXPECT_EQ(Mixer().WaveOutDevNormalName(2), "USB Audio Device with a long na");
  EXPECT_EQ(Mixer().WaveOutDevNormalName(3), "");
  EXPECT_EQ(Mixer().WaveInDevShortName(0), "USB Audio Device");
}

TEST_F(MixerPath, TheTreeLeavesOutWhatCannotBeRead) {
  fakemm::Mixer& device = fakemm::machine().mixers[1];
  device.destinations[1].sources[0].readable = false;
  device.destinations[0].sources[0].controlsReadable = false;
  ASSERT_TRUE(ActivateHandset());
  const panel::TMixerDestinations& tree = *Mixer().MixerPath()->FDestinations;
  ASSERT_EQ(tree.Count(), 2);
  EXPECT_STREQ(tree.Items(0).Line().szName, "Speakers");
  EXPECT_EQ(tree.Items(0).Controls().Count(), 2);
  ASSERT_EQ(tree.Items(0).Connections().Count(), 1);
  EXPECT_EQ(tree.Items(0).Connections().Items(0).Controls().Count(), 0);
  ASSERT_EQ(tree.Items(1).Connections().Count(), 1);  // the microphone is left out
  EXPECT_STREQ(tree.Items(1).Connections().Items(0).Line().szName, "Line In");
  EXPECT_EQ(tree.Items(1).Controls().Items(0).dwControlID, 205u);
}

TEST_F(MixerPath, GetVolume) {
  fakemm::Mixer& device = fakemm::machine().mixers[1];
  device.destinations[1].controls[1].flags = kUniform;  // recording volume: one value
  ASSERT_TRUE(ActivateHandset());
  struct Case {
    int dest, conn;
    Levels expected;
  } cases[] = {
      {0, -1, {40000, 50000, 0, false, false}}, {0, 0, {100, 200, 1, false, false}},
      {1, -1, {7000, -1, -1, false, true}},  // uniform volume; a mux is not a mute
      {1, 0, {3000, -1, 0, false, false}},   // mono; the mux does not select it
      {1, 1, {10, 20, 1, false, false}},     // the mux selects line-in
  };
  for (const Case& c : cases) {
    Levels got{9, 9, 9, true, true};
    ASSERT_TRUE(
        Mixer().GetVolume(c.dest, c.conn, got.left, got.right, got.mute, got.noVolume, got.noMute));
    EXPECT_EQ(got, c.expected) << c.dest << "," << c.conn;
  }
  // A destination or source that is not there: false, outputs untouched.
  for (auto [dest, conn] : {std::pair{2, -1}, {-1, -1}, {0, 1}, {1, 2}}) {
    Levels got{9, 9, 9, true, false};
    EXPECT_FALSE(
        Mixer().GetVolume(dest, conn, got.left, got.right, got.mute, got.noVolume, got.noMute));
    EXPECT_EQ(got, (Levels{9, 9, 9, true, false}));
  }
}

// Each control read or written costs one request to the services, no more.
TEST_F(MixerPath, OneRequestPerControl) {
  ASSERT_TRUE(ActivateHandset());
  Levels l{};
  ASSERT_TRUE(Mixer().GetVolume(1, 0, l.left, l.right, l.mute, l.noVolume, l.noMute));
  EXPECT_EQ(fakemm::calls().reads, (std::map<DWORD, int>{{207, 1}, {205, 1}}));
  ASSERT_TRUE(Mixer().SetVolume(0, -1, 1, 2, 1));
  EXPECT_EQ(fakemm::calls().writes, (std::map<DWORD, int>{{201, 1}, {202, 1}}));
}

TEST_F(MixerPath, SetVolume) {
  fakemm::Mixer& device = fakemm::machine().mixers[1];
  device.destinations[0].controls[0].flags = kDisabled;
  ASSERT_TRUE(ActivateHandset());
  // A disabled volume reads as none but is still written; right -1 repeats left.
  Levels l{};
  ASSERT_TRUE(Mixer().GetVolume(0, -1, l.left, l.right, l.mute, l.noVolume, l.noMute));
  EXPECT_EQ(l, (Levels{-1, -1, 0, true, false}));
  ASSERT_TRUE(Mixer().SetVolume(0, -1, 1234, -1, -1));
  EXPECT_EQ(fakemm::control(1, 201).values, (std::vector<LONG>{1234, 1234}));
  EXPECT_EQ(fakemm::control(1, 202).values, (std::vector<LONG>{0}));  // mute left alone
  // A uniform mute takes one value.
  ASSERT_TRUE(Mixer().SetVolume(0, -1, -1, -1, 1));
  EXPECT_EQ(fakemm::control(1, 202).values, (std::vector<LONG>{1}));
  EXPECT_EQ(fakemm::control(1, 201).values, (std::vector<LONG>{1234, 1234}));
  // A source without a mute of its own: muting it selects it alone in the mux (read
  // and written with the destination's two channels, the items of channel 0 first).
  ASSERT_TRUE(Mixer().SetVolume(1, 0, -1, -1, 1));
  EXPECT_EQ(fakemm::control(1, 205).values, (std::vector<LONG>{1, 0, 0, 0}));
  ASSERT_TRUE(Mixer().GetVolume(1, 0, l.left, l.right, l.mute, l.noVolume, l.noMute));
  EXPECT_EQ(l.mute, 1);
  EXPECT_FALSE(l.noMute);
  ASSERT_TRUE(Mixer().GetVolume(1, 1, l.left, l.right, l.mute, l.noVolume, l.noMute));
  EXPECT_EQ(l.mute, 0);
  EXPECT_FALSE(Mixer().SetVolume(1, 2, 5, 5, 1));
  EXPECT_FALSE(Mixer().SetVolume(2, -1, 5, 5, 1));
}

// A control whose channels times items would not fit the 31 values of a request is
// neither read nor written.
TEST_F(MixerPath, ControlsTooWideForTheValueBufferAreSkipped) {
  fakemm::Mixer& device = fakemm::machine().mixers[1];
  device.destinations[0].channels = 32;
  device.destinations[1].controls[0].items = 16;  // 2 channels x 16 items
  device.destinations[1].controls[0].values.assign(32, 0);
  ASSERT_TRUE(ActivateHandset());
  Levels l{};
  ASSERT_TRUE(Mixer().GetVolume(0, -1, l.left, l.right, l.mute, l.noVolume, l.noMute));
  EXPECT_EQ(l, (Levels{-1, -1, 0, true, false}));  // the uniform mute still fits
  ASSERT_TRUE(Mixer().SetVolume(0, -1, 5, 5, -1));
  ASSERT_TRUE(Mixer().GetVolume(1, 0, l.left, l.right, l.mute, l.noVolume, l.noMute));
  EXPECT_TRUE(l.noMute);
  ASSERT_TRUE(Mixer().SetVolume(1, 0, -1, -1, 1));
  EXPECT_EQ(fakemm::calls().reads.count(201), 0u);
  EXPECT_EQ(fakemm::calls().writes.count(201), 0u);
  EXPECT_EQ(fakemm::calls().reads.count(205), 0u);
  EXPECT_EQ(fakemm::calls().writes.count(205), 0u);
}

// The mixer's own change messages: a control change is an event only while a mixer
// is open, a line change never is on this path.
TEST_F(MixerPath, ChangeEvents) {
  Log log;
  Mixer().OnLineChange = [&](panel::TObject*, uint32_t l, uint32_t w) {
    log.add("line " + std::to_string(l) + " " + std::to_string(w));
  };
  Mixer().OnCtrlChange = [&](panel::TObject*, uint32_t l, uint32_t w) {
    log.add("ctrl " + std::to_string(l) + " " + std::to_string(w));
  };
  HWND window = Mixer().Handle();
  SendMessageA(window, MM_MIXM_CONTROL_CHANGE, 0x7001, 201);
  ASSERT_TRUE(ActivateHandset());
  EXPECT_EQ(fakemm::calls().callbackWindow, window);
  SendMessageA(window, MM_MIXM_LINE_CHANGE, 0x7001, 0x10000);
  SendMessageA(window, MM_MIXM_CONTROL_CHANGE, 0x7001, 201);
  Mixer().CloseMixer();
  SendMessageA(window, MM_MIXM_CONTROL_CHANGE, 0x7001, 201);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"ctrl 201 28673"}));
  EXPECT_EQ(fakemm::calls().opened, -1);
}

}  // namespace
}  // namespace vz::test
