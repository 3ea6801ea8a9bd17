// TAudioMixer on the endpoint path over the station's own endpoint services: the real
// endpoint library, loaded from beside this program, with devices each test plugs
// in. Pairing by the name tail, names as the panel shows them, levels in both
// directions, the events of changes, and the Windows defaults read from the tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "component_fixture.h"
#include "endpoint_path.h"
#include "machine/sound.h"
#include "support/sound_devices.h"
#include "support/test_window.h"

namespace vz::test {
namespace {

using panel::AnsiString;

class EndpointPathOverStation : public ComponentTest {
 protected:
  void SetUp() override { UseWindows(6, 0); }
  static uint32_t Request(const auto& request) {
    proto::Empty e;
    return client::ThreadQueue::current()->call(request, e);
  }
  // Where the endpoint named `name` stands in the component's list of a direction.
  int IndexOf(int flow, const std::string& name) {
    const int n = flow == 0 ? Mixer().WaveOutDevNum() : Mixer().WaveInDevNum();
    for (int i = 0; i < n; ++i)
      if ((flow == 0 ? Mixer().WaveOutDevNormalName(i) : Mixer().WaveInDevNormalName(i)) == name)
        return i;
    return -1;
  }
  static void Pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
};

TEST_F(EndpointPathOverStation, ChosenByTheWindowsVersionAndLoadsTheLibrary) {
  EXPECT_TRUE(Mixer().FVistaMode);
  EXPECT_NE(Mixer().EndpointPath()->FDll, nullptr);
  EXPECT_NE(Mixer().EndpointPath()->epvdevenum, nullptr);
  EXPECT_NE(Mixer().EndpointPath()->RenderDevList, nullptr);
  EXPECT_FALSE(Mixer().FReady);
  // Nothing is listed, so nothing is selected, before an enumeration.
  AnsiString out = "x", in = "y";
  EXPECT_FALSE(Mixer().ActiveMixer("USB", "USB", out, in, true));
  EXPECT_EQ(out, "");
  EXPECT_EQ(in, "");
  EXPECT_EQ(Mixer().WaveOutDevNum(), 0);
}

// The same device is the one whose name ends in the same parenthesis; otherwise the
// first recording endpoint that holds the name.
TEST_F(EndpointPathOverStation, PairsTheSameDeviceByItsNameTail) {
  Plug(R"({"name": "Tail Phone 2", "recording": {}})");
  Plug(R"({"name": "Tail Phone", "playback": {}, "recording": {}})");
  Mixer().Enum();
  ASSERT_TRUE(Mixer().FReady);
  const int speakers = IndexOf(0, "Speakers (Tail Phone)");
  ASSERT_GE(speakers, 0);
  struct Case {
    bool sameDevice;
    const char* in;
  } cases[] = {{true, "Microphone (Tail Phone)"}, {false, "Microphone (Tail Phone 2)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    AnsiString out, in;
    EXPECT_TRUE(Mixer().ActiveMixer("Tail", "Tail", out, in, c.sameDevice));
    EXPECT_EQ(out, "Speakers (Tail Phone)");
    EXPECT_EQ(in, c.in);
    EXPECT_EQ(Mixer().EndpointPath()->FRenderIndex, speakers);
    EXPECT_EQ(Mixer().EndpointPath()->FCaptureIndex, IndexOf(1, c.in));
    // The selection moved to the pair.
    EXPECT_EQ(Mixer().EndpointPath()->RenderDevList[speakers].selected, 1);
  }
  // Without a recording endpoint of the same device, nothing is selected.
  ASSERT_EQ(Request(proto::SoundSetState{plugged_[1], proto::kCapture, proto::kStateUnplugged}),
            0u);
  Mixer().Enum();
  AnsiString out = "x", in = "y";
  EXPECT_FALSE(Mixer().ActiveMixer("Tail", "Tail", out, in, true));
  EXPECT_EQ(out, "");
  EXPECT_EQ(in, "");
}

TEST_F(EndpointPathOverStation, SpeakersWithoutAMicrophoneAreNotReady) {
  ASSERT_TRUE(unplug_every_microphone());
  Mixer().Enum();
  EXPECT_FALSE(Mixer().FReady);
  AnsiString out, in;
  EXPECT_FALSE(Mixer().ActiveMixer("USB", "USB", out, in, true));
  EXPECT_EQ(Mixer().WaveOutDevNum(), 0);
  EXPECT_EQ(Mixer().WaveOutDevName(0, false), "");
}

// Names in the ANSI code page (1252): cut to 255 characters, the short one to 31; a
// character the code page lacks becomes '?'.
TEST_F(EndpointPathOverStation, NamesNormalAndShort) {
  const std::string longName = "Long " + std::string(250, 'x');
  Plug(R"({"name": ")" + longName + R"(", "playback": {}})");
  Plug(R"({"name": "USB Audio Ger\u00e4t \u263a", "playback": {"description": "Lautsprecher"}})");
  Mixer().Enum();
  const int n = Mixer().WaveOutDevNum();
  ASSERT_GE(n, 4);
  const int longAt = IndexOf(0, ("Speakers (" + longName + ")").substr(0, 255));
  ASSERT_GE(longAt, 0);
  EXPECT_EQ(Mixer().WaveOutDevShortName(longAt), "Speakers (Long " + std::string(16, 'x'));
  EXPECT_GE(IndexOf(0, "Lautsprecher (USB Audio Ger\xe4t ?)"), 0);
  const int usb = IndexOf(0, "Speakers (USB Audio Device)");
  ASSERT_GE(usb, 0);
  EXPECT_EQ(Mixer().WaveOutDevShortName(usb), "Speakers (USB Audio Device)");
  EXPECT_EQ(Mixer().WaveOutDevName(n, false), "");  // past the last endpoint
  EXPECT_EQ(Mixer().WaveOutDevName(100, false), "");
  EXPECT_EQ(Mixer().WaveOutDevName(-1, true), "");
}

// Levels are the decibels scaled to 0..65535 over the endpoint's range; recording reads
// and writes channel 0 only.
TEST_F(EndpointPathOverStation, VolumeAndMute) {
  const uint32_t id = Plug(R"({"name": "Level Phone",
    "playback": {"min_db": -127, "max_db": 0, "level_db": [-6, 0]},
    "recording": {"channels": 2, "min_db": 0, "max_db": 24, "step_db": 0.5,
                  "level_db": [12, 24], "muted": true}})")
                          .id;
  Mixer().Enum();
  AnsiString out, in;
  ASSERT_TRUE(Mixer().ActiveMixer("Level Phone", "Level Phone", out, in, true));
  Levels l{9, 9, 9, true, true};
  ASSERT_TRUE(Mixer().GetVolume(0, -1, l.left, l.right, l.mute, l.noVolume, l.noMute));
  EXPECT_EQ(l, (Levels{32844, 65535, 0, false, false}));
  ASSERT_TRUE(Mixer().GetVolume(1, -1, l.left, l.right, l.mute, l.noVolume, l.noMute));
  EXPECT_EQ(l, (Levels{13156, 13156, 1, false, false}));

  ASSERT_TRUE(Mixer().SetVolume(0, -1, 65535, -1, 1));
  EXPECT_EQ(Stored(id).playback.level_db, (std::vector<double>{0, 0}));
  EXPECT_TRUE(Stored(id).playback.muted);
  ASSERT_TRUE(Mixer().SetVolume(1, 5, 0, 65535, 0));
  EXPECT_EQ(Stored(id).recording.level_db, (std::vector<double>{0, 24}));
  EXPECT_FALSE(Stored(id).recording.muted);
  // No value leaves anything unchanged here: -1 is the minimum and mutes.
  ASSERT_TRUE(Mixer().SetVolume(0, -1, -1, -1, -1));
  EXPECT_EQ(Stored(id).playback.level_db, (std::vector<double>{-127, -127}));
  EXPECT_TRUE(Stored(id).playback.muted);
}

// What the library posts becomes events on this thread; property and control changes
// only while a pair is selected.
TEST_F(EndpointPathOverStation, Events) {
  const proto::SoundDevice phone = Plug(R"({"name": "Event Phone", "playback": {},
    "recording": {}})");
  Log log;
  auto note = [&](const char* what) {
    return [&log, what](panel::TObject*, uint32_t lPara, uint32_t wPara) {
      log.add(std::string(what) + " " + std::to_string(lPara) + " " + std::to_string(wPara));
    };
  };
  Mixer().OnLineChange = note("line");
  Mixer().OnCtrlChange = note("ctrl");
  Mixer().OnPropertyChange = note("property");
  Mixer().Enum();
  proto::SoundModel model;
  ASSERT_EQ(client::ThreadQueue::current()->call(proto::SoundList{}, model), 0u);
  uint32_t builtIn = 0;
  for (const proto::SoundDevice& d : model.devices)
    if (d.name == "Built-in Audio") builtIn = d.id;
  ASSERT_NE(builtIn, 0u);
  // Each round renames the phone and changes its level in another process, then moves
  // the default; the kinds of event heard, once all `expected` were, are returned.
  int round = 0;
  auto changes = [&](const std::vector<std::string>& expected) {
    ++round;
    log.clear();
    Child other([&] {
      uint32_t failed =
          Request(proto::SoundRename{phone.id, "Event Phone " + std::to_string(round)});
      failed |= Request(
          proto::SoundSetLevel{phone.id, proto::kRender, proto::kAllChannels, -10.0 - round, ""});
      failed |= Request(
          proto::SoundSetDefault{round % 2 ? phone.id : builtIn, proto::kRender, proto::kAllRoles});
      return failed ? 1 : 0;
    });
    EXPECT_EQ(other.wait(), 0);
    EXPECT_TRUE(eventually([&] {
      Pump();
      const auto lines = log.lines();
      for (const std::string& kind : expected)
        if (std::find(lines.begin(), lines.end(), kind) == lines.end()) return false;
      return true;
    }));
    Pump();
    std::vector<std::string> kinds = log.lines();
    std::sort(kinds.begin(), kinds.end());
    kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
    return kinds;
  };
  const std::vector<std::string> closed = {"line 0 1"};
  EXPECT_EQ(changes(closed), closed);
  AnsiString out, in;
  ASSERT_TRUE(Mixer().ActiveMixer("Event Phone", "Event Phone", out, in, true));
  const std::vector<std::string> open = {"ctrl 1 0", "line 0 1", "property 0 1"};
  EXPECT_EQ(changes(open), open);
  Mixer().CloseMixer();
  EXPECT_EQ(changes(closed), closed);
}

// The Windows defaults are read from the library's tables; setting them is not
// possible on this path.
TEST_F(EndpointPathOverStation, SysDefaultAudioReadsTheTables) {
  Log log;
  Mixer().OnSysDefaultSuccess = [&](panel::TObject*, int outDev, int inDev) {
    log.add("success " + std::to_string(outDev) + " " + std::to_string(inDev));
  };
  Mixer().OnSysDefaultFail = [&](panel::TObject*) { log.add("fail"); };
  Mixer().SysDefaultAudio(false, -1, -1);  // before an enumeration: nothing listed
  Mixer().Enum();
  const int out = IndexOf(0, "Speakers (Built-in Audio)");
  const int in = IndexOf(1, "Microphone (Built-in Audio)");
  ASSERT_GE(out, 0);
  ASSERT_GE(in, 0);
  Mixer().SysDefaultAudio(false, -1, -1);
  Mixer().SysDefaultAudio(true, 0, 0);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "fail", "success " + std::to_string(out) + " " + std::to_string(in), "fail"}));
  EXPECT_EQ(Mixer().FFindWindow, nullptr);
}

}  // namespace
}  // namespace vz::test
