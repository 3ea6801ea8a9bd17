// TAudioMixer on the mixer path over the station's own wave and mixer services
// ("winmm.dll" from the machine's system folder, bound as the panel binds it), with
// devices each test plugs into the station: pairing, the tree, volumes and mutes
// with what each costs in station requests, and the events for changes another
// process makes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "component_fixture.h"
#include "machine/sound.h"
#include "mixer_path.h"
#include "mixer_tree.h"
#include "support/request_counter.h"
#include "support/sound_devices.h"
#include "support/test_window.h"

namespace vz::test {
namespace {

using panel::AnsiString;

// Handles what was posted to this thread's windows.
void Pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

class MixerPathOverStation : public ComponentTest {
 protected:
  void SetUp() override {
    UseWindows(5, 1);
    Mixer().Enum();
  }
  using ComponentTest::Stored;
  // The values the station holds for control `control` of line `source` (-1: the
  // destination itself) of destination `dest`.
  static std::vector<int32_t> Stored(uint32_t device, int dest, int source, int control) {
    const proto::SoundDevice d = Stored(device);
    if (d.destinations.empty()) return {};
    const proto::SoundDestination& dst = d.destinations.at(static_cast<size_t>(dest));
    const proto::SoundLine& line =
        source < 0 ? dst.line : dst.sources.at(static_cast<size_t>(source));
    return line.controls.at(static_cast<size_t>(control)).values;
  }
  // The product name of the mixer the component has open, "" when none.
  std::string OpenMixerName() {
    if (!Mixer().MixerPath()->FMixer) return {};
    MIXERCAPSA caps{};
    if (mixerGetDevCapsA(reinterpret_cast<UINT_PTR>(Mixer().MixerPath()->FMixer), &caps,
                         sizeof caps) != MMSYSERR_NOERROR)
      return "?";
    return caps.szPname;
  }
};

// Devices with the default mixer of the profile: a speaker and a recording
// destination, each with one source.
constexpr const char* kBoth1 = R"({"name": "Pairing Phone 1", "playback": {}, "recording": {}})";
constexpr const char* kBoth2 = R"({"name": "Pairing Phone 2", "playback": {}, "recording": {}})";
constexpr const char* kSpeakerOnly = R"({"name": "Pairing Phone", "playback": {}})";
constexpr const char* kMicrophoneOnly = R"({"name": "Pairing Phone", "recording": {}})";
constexpr const char* kOneDestination = R"({"name": "Pairing Phone", "playback": {},
  "recording": {}, "mixer": [{"side": "playback", "name": "Speaker",
  "controls": [{"type": "volume"}]}]})";
constexpr const char* kNoCaps =
    R"({"name": "Pairing Phone", "caps_fail": true, "playback": {}, "recording": {}})";
constexpr const char* kLowerCase = R"({"name": "pairing phone", "playback": {}, "recording": {}})";
constexpr const char* kNoMixer =
    R"({"name": "Pairing Phone", "playback": {}, "recording": {}, "mixer": []})";
constexpr const char* kUnreadableDestination = R"({"name": "Pairing Phone", "playback": {},
  "recording": {}, "mixer": [{"side": "playback", "name": "Speaker"},
                             {"side": "recording", "name": "Recording", "info_fail": true}]})";
constexpr const char* kNoMixerCaps =
    R"({"name": "Pairing Phone", "mixer_caps_fail": true, "playback": {}, "recording": {}})";

TEST_F(MixerPathOverStation, PairsPlaybackAndRecordingOnOneMixer) {
  struct Case {
    const char* what;
    std::vector<const char*> devices;
    bool active;
    const char* found;  // both names, and the open mixer's
  } cases[] = {
      {"the later of two matching pairs", {kBoth1, kBoth2}, true, "Pairing Phone 2"},
      {"a recording device of the right name on another mixer",
       {kSpeakerOnly, kMicrophoneOnly},
       false,
       ""},
      {"a mixer with one destination is opened and closed again", {kOneDestination}, false, ""},
      {"devices whose capabilities cannot be read have no name to match", {kNoCaps}, false, ""},
      {"names are matched with their letter case", {kLowerCase}, false, ""},
      {"wave devices without a mixer", {kNoMixer}, false, ""},
      {"a mixer with one readable destination is opened and closed again",
       {kUnreadableDestination},
       false,
       ""},
      {"a mixer whose capabilities cannot be read has no lines", {kNoMixerCaps}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* device : c.devices) Plug(device);
    AnsiString out = "x", in = "y";
    EXPECT_EQ(Mixer().ActiveMixer("Pairing Phone", "Pairing Phone", out, in, true), c.active);
    EXPECT_EQ(Mixer().Active(), c.active);
    EXPECT_EQ(out, c.found);
    EXPECT_EQ(in, c.found);
    EXPECT_EQ(OpenMixerName(), c.found);
    EXPECT_EQ(Mixer().MixerPath()->FDestinations != nullptr, c.active);
    for (uint32_t id : plugged_) unplug(id);
    plugged_.clear();
  }
}

// A failing capability query leaves an empty name at its index; the count keeps it.
TEST_F(MixerPathOverStation, NamesOfDevicesWhoseCapabilitiesFail) {
  const int outs = Mixer().WaveOutDevNum();
  const int ins = Mixer().WaveInDevNum();
  Plug(kNoCaps);
  Plug(kBoth1);
  ASSERT_EQ(Mixer().WaveOutDevNum(), outs + 2);
  ASSERT_EQ(Mixer().WaveInDevNum(), ins + 2);
  EXPECT_EQ(Mixer().WaveOutDevNormalName(outs), "");
  EXPECT_EQ(Mixer().WaveInDevShortName(ins), "");
  EXPECT_EQ(Mixer().WaveOutDevNormalName(outs + 1), "Pairing Phone 1");
  EXPECT_EQ(Mixer().WaveInDevShortName(ins + 1), "Pairing Phone 1");
  // A product name holds 31 characters; past the last device there is none.
  Plug(R"({"name": "USB Audio Device with a long name", "playback": {}})");
  EXPECT_EQ(Mixer().WaveOutDevNormalName(outs + 2), "USB Audio Device with a long na");
  EXPECT_EQ(Mixer().WaveOutDevShortName(outs + 2), "USB Audio Device with a long na");
  EXPECT_EQ(Mixer().WaveOutDevNormalName(outs + 3), "");
  EXPECT_EQ(Mixer().WaveInDevShortName(ins + 2), "");
}

// A line whose description or controls cannot be read is left out of the tree, or
// kept without controls; the rest of the mixer is there as it is.
TEST_F(MixerPathOverStation, TheTreeLeavesOutWhatCannotBeRead) {
  const uint32_t id = Plug(R"({"name": "Tree Phone", "playback": {}, "recording": {},
    "mixer": [
      {"side": "playback", "name": "Speakers", "controls": [{"type": "volume"}, {"type": "mute"}],
       "sources": [{"name": "Wave", "controls_fail": true,
                    "controls": [{"type": "volume"}, {"type": "mute"}]}]},
      {"side": "recording", "name": "Recording", "controls": [{"type": "mux"}, {"type": "volume"}],
       "sources": [{"name": "Microphone", "info_fail": true, "controls": [{"type": "volume"}]},
                   {"name": "Line In", "controls": [{"type": "volume"}]}]}]})")
                          .id;
  AnsiString out, in;
  ASSERT_TRUE(Mixer().ActiveMixer("Tree Phone", "Tree Phone", out, in, true));
  const panel::TMixerDestinations& tree = *Mixer().MixerPath()->FDestinations;
  ASSERT_EQ(tree.Count(), 2);
  EXPECT_STREQ(tree.Items(0).Line().szName, "Speakers");
  EXPECT_EQ(tree.Items(0).Controls().Count(), 2);
  ASSERT_EQ(tree.Items(0).Connections().Count(), 1);
  EXPECT_EQ(tree.Items(0).Connections().Items(0).Controls().Count(), 0);
  ASSERT_EQ(tree.Items(1).Connections().Count(), 1);  // the microphone is left out
  EXPECT_STREQ(tree.Items(1).Connections().Items(0).Line().szName, "Line In");
  EXPECT_EQ(tree.Items(1).Controls().Items(0).dwControlID,
            Stored(id).destinations[1].line.controls[0].id);
}

// A control whose channels times items would not fit the 31 values of a request is
// neither read nor written: a stereo destination's mux of sixteen sources.
TEST_F(MixerPathOverStation, ControlsTooWideForTheValueBufferAreSkipped) {
  std::string sources;
  for (int i = 1; i <= 16; ++i)
    sources += std::string(i > 1 ? "," : "") + R"({"name": "In )" + std::to_string(i) +
               R"(", "channels": 2})";
  const uint32_t id = Plug((R"({"name": "Wide Phone", "playback": {},
    "recording": {"channels": 2},
    "mixer": [{"side": "playback", "name": "Speaker", "controls": [{"type": "volume"}]},
              {"side": "recording", "name": "Recording", "channels": 2,
               "controls": [{"type": "volume"}, {"type": "mux"}], "sources": [)" +
                            sources + "]}]}")
                               .c_str())
                          .id;
  AnsiString out, in;
  ASSERT_TRUE(Mixer().ActiveMixer("Wide Phone", "Wide Phone", out, in, true));
  const std::vector<int32_t> before = Stored(id, 1, -1, 1);
  Levels l{};
  const uint64_t start = StationRequests();
  ASSERT_TRUE(Mixer().GetVolume(1, 0, l.left, l.right, l.mute, l.noVolume, l.noMute));
  EXPECT_TRUE(l.noMute) << "the mux that would answer for it does not fit";
  ASSERT_TRUE(Mixer().SetVolume(1, 0, -1, -1, 1));
  EXPECT_EQ(StationRequests(), start) << "neither read nor written";
  EXPECT_EQ(Stored(id, 1, -1, 1), before);
  // The destination's own volume fits and is read.
  ASSERT_TRUE(Mixer().GetVolume(1, -1, l.left, l.right, l.mute, l.noVolume, l.noMute));
  EXPECT_FALSE(l.noVolume);
}

// The mixer's own change messages: a control change is an event only while a mixer
// is open, a line change never is on this path.
TEST_F(MixerPathOverStation, ChangeMessagesBecomeEventsOnlyWhileAMixerIsOpen) {
  Log log;
  Mixer().OnLineChange = [&](panel::TObject*, uint32_t l, uint32_t w) {
    log.add("line " + std::to_string(l) + " " + std::to_string(w));
  };
  Mixer().OnCtrlChange = [&](panel::TObject*, uint32_t l, uint32_t w) {
    log.add("ctrl " + std::to_string(l) + " " + std::to_string(w));
  };
  HWND window = Mixer().Handle();
  SendMessageA(window, MM_MIXM_CONTROL_CHANGE, 0x7001, 201);
  Plug(kBoth1);
  AnsiString out, in;
  ASSERT_TRUE(Mixer().ActiveMixer("Pairing Phone", "Pairing Phone", out, in, true));
  SendMessageA(window, MM_MIXM_LINE_CHANGE, 0x7001, 0x10000);
  SendMessageA(window, MM_MIXM_CONTROL_CHANGE, 0x7001, 201);
  Mixer().CloseMixer();
  EXPECT_FALSE(Mixer().Active());
  SendMessageA(window, MM_MIXM_CONTROL_CHANGE, 0x7001, 201);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"ctrl 201 28673"}));
}

// The handset: a stereo speaker whose only volume is disabled, over a wave source
// with a uniform volume; a mono recording destination whose mux selects one of two
// sources, the microphone without a mute of its own.
constexpr const char* kHandset = R"({"name": "Volume Phone", "playback": {"muted": true},
  "recording": {},
  "mixer": [
    {"side": "playback", "name": "Speaker", "channels": 2,
     "controls": [{"type": "volume", "disabled": true}, {"type": "mute"}],
     "sources": [{"name": "Wave", "channels": 2,
                  "controls": [{"type": "volume", "uniform": true, "value": 1000},
                               {"type": "mute"}]}]},
    {"side": "recording", "name": "Recording Control",
     "controls": [{"type": "mux", "value": [0, 1]}, {"type": "volume"}],
     "sources": [{"name": "Microphone", "controls": [{"type": "volume", "value": 3000}]},
                 {"name": "Line In", "controls": [{"type": "volume", "value": 10},
                                                  {"type": "mute"}]}]}]})";

class HandsetVolumes : public MixerPathOverStation {
 protected:
  void SetUp() override {
    MixerPathOverStation::SetUp();
    device_ = Plug(kHandset).id;
    AnsiString out, in;
    ASSERT_TRUE(Mixer().ActiveMixer("Volume Phone", "Volume Phone", out, in, true));
  }
  // Reads a line's levels and counts the station requests it took.
  Levels Get(int dest, int conn, uint64_t& requests) {
    Levels l{9, 9, 9, true, true};
    const uint64_t before = StationRequests();
    EXPECT_TRUE(Mixer().GetVolume(dest, conn, l.left, l.right, l.mute, l.noVolume, l.noMute));
    requests = StationRequests() - before;
    return l;
  }

  uint32_t device_ = 0;
};

// Each row reads one line; a read costs one request per control it reads.
TEST_F(HandsetVolumes, GetVolume) {
  struct Case {
    const char* what;
    int dest, conn;
    Levels expected;
    uint64_t requests;
  } cases[] = {
      {"a disabled volume reads as none", 0, -1, {-1, -1, 1, true, false}, 2},
      {"a uniform volume gives one value", 0, 0, {1000, -1, 0, false, false}, 2},
      {"a mux is no mute of the destination", 1, -1, {32768, -1, -1, false, true}, 1},
      {"a source without a mute: not selected by the mux", 1, 0, {3000, -1, 0, false, false}, 2},
      {"a source with its own mute", 1, 1, {10, -1, 0, false, false}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint64_t requests = 0;
    EXPECT_EQ(Get(c.dest, c.conn, requests), c.expected);
    EXPECT_EQ(requests, c.requests);
  }
  // No such line: false, and the outputs stay as they were.
  for (auto [dest, conn] : {std::pair{2, -1}, {-1, -1}, {0, 1}, {1, 2}}) {
    Levels l{9, 9, 9, true, false};
    EXPECT_FALSE(Mixer().GetVolume(dest, conn, l.left, l.right, l.mute, l.noVolume, l.noMute));
    EXPECT_EQ(l, (Levels{9, 9, 9, true, false}));
  }
}

// Each row writes one line and shows what the station then holds; a write costs one
// request per control it writes (and one per control it must read first).
TEST_F(HandsetVolumes, SetVolume) {
  struct Holds {
    int dest, source, control;
    std::vector<int32_t> values;
  };
  struct Case {
    const char* what;
    int dest, conn, left, right, mute;
    std::vector<Holds> after;
    uint64_t requests;
  } cases[] = {
      {"a disabled volume is still written; right -1 repeats left",
       0,
       -1,
       1234,
       -1,
       -1,
       {{0, -1, 0, {1234, 1234}}, {0, -1, 1, {1}}},
       1},
      {"a uniform volume takes one value",
       0,
       0,
       5000,
       6000,
       1,
       {{0, 0, 0, {5000}}, {0, 0, 1, {1}}},
       2},
      {"muting a source without a mute selects it alone in the mux",
       1,
       0,
       -1,
       -1,
       1,
       {{1, -1, 0, {1, 0}}, {1, 0, 0, {3000}}},
       2},
      {"unmuting it takes it out of the mux",
       1,
       0,
       2000,
       -1,
       0,
       {{1, -1, 0, {0, 0}}, {1, 0, 0, {2000}}},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t before = StationRequests();
    EXPECT_TRUE(Mixer().SetVolume(c.dest, c.conn, c.left, c.right, c.mute));
    EXPECT_EQ(StationRequests() - before, c.requests);
    for (const Holds& s : c.after)
      EXPECT_EQ(Stored(device_, s.dest, s.source, s.control), s.values)
          << s.dest << "/" << s.source << "/" << s.control;
  }
  // What was written reads back through the component.
  uint64_t requests = 0;
  EXPECT_EQ(Get(1, 0, requests), (Levels{2000, -1, 0, false, false}));
  ASSERT_TRUE(Mixer().SetVolume(1, 0, -1, -1, 1));
  EXPECT_EQ(Get(1, 0, requests), (Levels{2000, -1, 1, false, false}));
  EXPECT_EQ(Get(1, 1, requests).mute, 0);  // line-in keeps its own mute
  EXPECT_FALSE(Mixer().SetVolume(1, 2, 5, 5, 1));
  EXPECT_FALSE(Mixer().SetVolume(2, -1, 5, 5, 1));
}

// A stereo recording destination selects its sources with a uniform mux, which is read
// with the destination's two channels: muting the microphone, which has no mute of its
// own, selects it, and reads back so.
TEST_F(MixerPathOverStation, AStereoRecordingLinesMuteIsItsMuxSelection) {
  const uint32_t id = Plug(R"({"name": "Stereo Phone", "playback": {},
    "recording": {"channels": 2},
    "mixer": [{"side": "playback", "name": "Speaker", "controls": [{"type": "volume"}]},
              {"side": "recording", "name": "Recording Control", "channels": 2,
               "controls": [{"type": "volume"}, {"type": "mux", "value": [0, 1]}],
               "sources": [{"name": "Microphone", "channels": 2,
                            "controls": [{"type": "volume"}]},
                           {"name": "Line In", "channels": 2}]}]})")
                          .id;
  AnsiString out, in;
  ASSERT_TRUE(Mixer().ActiveMixer("Stereo Phone", "Stereo Phone", out, in, true));
  Levels l{};
  ASSERT_TRUE(Mixer().GetVolume(1, 0, l.left, l.right, l.mute, l.noVolume, l.noMute));
  EXPECT_EQ(l.mute, 0);
  EXPECT_FALSE(l.noMute) << "the mux answers for the microphone";
  ASSERT_TRUE(Mixer().SetVolume(1, 0, -1, -1, 1));
  EXPECT_EQ(Stored(id, 1, -1, 1), (std::vector<int32_t>{1, 0}));
  ASSERT_TRUE(Mixer().GetVolume(1, 0, l.left, l.right, l.mute, l.noVolume, l.noMute));
  EXPECT_EQ(l.mute, 1);
  ASSERT_TRUE(Mixer().GetVolume(1, 1, l.left, l.right, l.mute, l.noVolume, l.noMute));
  EXPECT_EQ(l.mute, 0) << "the other source is no longer selected";
}

// A write through the open mixer is checked by the station: the device must still
// have its mixer, and the handle must be this process's own.
TEST_F(HandsetVolumes, WritesThroughTheOpenMixer) {
  const proto::SoundDevice record = Stored(device_);
  const DWORD volume = record.destinations[1].line.controls[1].id;
  auto write = [&](HMIXER mixer) {
    LONG value = 5;
    MIXERCONTROLDETAILS md{};
    md.cbStruct = sizeof md;
    md.dwControlID = volume;
    md.cChannels = 1;
    md.cbDetails = sizeof value;
    md.paDetails = &value;
    return mixerSetControlDetails(reinterpret_cast<HMIXEROBJ>(mixer), &md,
                                  MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE);
  };
  HMIXER open = Mixer().MixerPath()->FMixer;
  ASSERT_EQ(write(open), MMSYSERR_NOERROR);
  // Another process holding the same handle value is refused.
  Child other([&] { return static_cast<int>(write(open)); });
  EXPECT_EQ(other.wait(), static_cast<int>(MMSYSERR_INVALHANDLE));
  EXPECT_EQ(write(reinterpret_cast<HMIXER>(uintptr_t{0x7777})), MMSYSERR_INVALHANDLE);
  // Both sides unplugged: the device shows no mixer, then it is unplugged altogether.
  proto::Empty e;
  client::ThreadQueue* q = client::ThreadQueue::current();
  for (uint8_t flow : {proto::kRender, proto::kCapture})
    ASSERT_EQ(q->call(proto::SoundSetState{device_, flow, proto::kStateUnplugged}, e), 0u);
  EXPECT_EQ(write(open), MMSYSERR_NODRIVER);
  ASSERT_TRUE(unplug(device_));
  plugged_.clear();
  EXPECT_EQ(write(open), MMSYSERR_NODRIVER);
}

// A change another process makes reaches the component as an event on its own
// thread. (The endpoint path's notifications of such changes are the library's,
// tested with it over the station.)
TEST_F(MixerPathOverStation, ChangesByAnotherProcessBecomeEventsOnThisThread) {
  Log events;
  const DWORD self = GetCurrentThreadId();
  Mixer().OnCtrlChange = [&](panel::TObject*, uint32_t, uint32_t) {
    events.add(GetCurrentThreadId() == self ? "here" : "elsewhere");
  };
  AnsiString out, in;
  ASSERT_TRUE(Mixer().ActiveMixer("USB", "USB", out, in, true));
  Child other([] {
    panel::TAudioMixer theirs(nullptr);
    theirs.Enum();
    AnsiString o, i;
    if (!theirs.ActiveMixer("USB", "USB", o, i, true)) return 1;
    // A value other than the current one, so that it is a change.
    Levels now{};
    theirs.GetVolume(0, -1, now.left, now.right, now.mute, now.noVolume, now.noMute);
    const int level = now.left == 1000 ? 2000 : 1000;
    return theirs.SetVolume(0, -1, level, level, -1) ? 0 : 2;
  });
  ASSERT_EQ(other.wait(), 0);
  EXPECT_TRUE(eventually([&] {
    Pump();
    return !events.lines().empty();
  }));
  for (const std::string& line : events.lines()) EXPECT_EQ(line, "here");
}

}  // namespace
}  // namespace vz::test
