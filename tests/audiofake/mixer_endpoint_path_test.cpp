// TAudioMixer on the endpoint path: the real endpoint library, loaded from beside
// this program, over the fake endpoint services this program serves.
#include <gtest/gtest.h>

#include <string>

#include "component_fixture.h"
#include "endpoint_path.h"
#include "fake_endpoints.h"
#include "support/test_window.h"

namespace vz::test {
namespace {

using fake::Endpoint;
using fake::PartSpec;
using panel::AnsiString;

// Builds a fake endpoint with a unique id: the static counter is never reset, so ids stay distinct
// across every test in the process even though SetUp clears the machine. The first call gives the
// id {0.0.1.00000000}.0, the next .1, and so on.
Endpoint Named(const std::u16string& name) {
  static int next = 0;
  Endpoint e;
  // The char literal and std::string concatenate to a narrow string, whose ASCII characters are
  // widened one at a time into the UTF-16 id.
  for (char c : "{0.0.1.00000000}." + std::to_string(next++)) e.id += static_cast<char16_t>(c);
  e.name = name;
  e.path = {PartSpec{false, true, true}};
  return e;
}

class MixerEndpointPath : public ComponentTest {
 protected:
  void SetUp() override {
    // Windows 6.0 is what puts the mixer on the endpoint path, which the first test checks through
    // FVistaMode.
    UseWindows(6, 0);
    // Each test starts from the same tables: index 0 is render, index 1 is capture. The USB
    // speakers sit at render index 1; capture index 0 is the "Device 2" microphone and index 1 the
    // one whose tail matches the speakers.
    fake::machine() = {};
    fake::machine().endpoints[0] = {Named(u"Speakers (Realtek HD Audio)"),
                                    Named(u"Speakers (USB Audio Device)")};
    fake::machine().endpoints[1] = {Named(u"Microphone (USB Audio Device 2)"),
                                    Named(u"Microphone (USB Audio Device)")};
  }
  bool Activate(AnsiString& out, AnsiString& in, bool sameDevice = true) {
    // Both name filters are "USB"; sameDevice decides whether the microphone must share the
    // speakers' name tail.
    return Mixer().ActiveMixer("USB", "USB", out, in, sameDevice);
  }
  // Handles what was posted to this thread's windows.
  static void Pump() {
    // Posted messages reach the mixer's handlers only once dispatched here, so tests pump before
    // reading the log.
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
};

TEST_F(MixerEndpointPath, ChosenByTheWindowsVersionAndLoadsTheLibrary) {
  EXPECT_TRUE(Mixer().FVistaMode);
  EXPECT_NE(Mixer().EndpointPath()->FDll, nullptr);
  EXPECT_NE(Mixer().EndpointPath()->epvdevenum, nullptr);
  EXPECT_NE(Mixer().EndpointPath()->RenderDevList, nullptr);
  // The library is loaded and its tables bound, but FReady stays false until Enum runs.
  EXPECT_FALSE(Mixer().FReady);
}

TEST_F(MixerEndpointPath, NothingIsSelectedBeforeAnEnumeration) {
  // The non-empty starting values show that a failed activation clears both outputs.
  AnsiString out = "x", in = "y";
  EXPECT_FALSE(Activate(out, in));
  EXPECT_EQ(out, "");
  EXPECT_EQ(in, "");
  EXPECT_EQ(Mixer().WaveOutDevNum(), 0);
  // The library was not asked: it has not even listed the endpoints.
  EXPECT_EQ(fake::endpointClient(), nullptr);
}

TEST_F(MixerEndpointPath, PairsTheSameDeviceByItsNameTail) {
  Mixer().Enum();
  ASSERT_TRUE(Mixer().FReady);
  struct Case {
    bool sameDevice;
    const char* in;
    // sameDevice true expects capture index 1, the microphone ending in "(USB Audio Device)".
    // False expects index 0, "Microphone (USB Audio Device 2)".
    int captureIndex;
  } cases[] = {{true, "Microphone (USB Audio Device)", 1},
               {false, "Microphone (USB Audio Device 2)", 0}};
  for (const Case& c : cases) {
    AnsiString out, in;
    EXPECT_TRUE(Activate(out, in, c.sameDevice));
    EXPECT_EQ(out, "Speakers (USB Audio Device)");
    EXPECT_EQ(in, c.in);
    EXPECT_EQ(Mixer().EndpointPath()->FRenderIndex, 1);
    EXPECT_EQ(Mixer().EndpointPath()->FCaptureIndex, c.captureIndex);
  }
  // The selection moved from the defaults (0, 0) and took the callbacks along.
  EXPECT_EQ(Mixer().EndpointPath()->RenderDevList[0].selected, 0);
  EXPECT_EQ(Mixer().EndpointPath()->RenderDevList[1].selected, 1);
  // Only the final selection's callbacks remain: render 1 from both passes and capture 0 from the
  // second, one volume and one mute each.
  EXPECT_EQ(fake::registrations(),
            (std::multiset<std::string>{"render 1 0 volume", "render 1 0 mute",
                                        "capture 0 0 volume", "capture 0 0 mute"}));
  // Without a capture endpoint of the same device, nothing is selected.
  fake::machine().endpoints[1].erase(fake::machine().endpoints[1].begin() + 1);
  Mixer().Enum();
  AnsiString out, in;
  EXPECT_FALSE(Activate(out, in));
  EXPECT_EQ(out, "");
  EXPECT_EQ(in, "");
}

TEST_F(MixerEndpointPath, SpeakersWithoutAMicrophoneAreNotReady) {
  fake::machine().endpoints[1].clear();
  // -1 leaves no default capture endpoint; with no microphone the mixer reports no output devices
  // either, even though speakers exist.
  fake::machine().defaults[1] = -1;
  Mixer().Enum();
  EXPECT_FALSE(Mixer().FReady);
  AnsiString out, in;
  EXPECT_FALSE(Activate(out, in));
  EXPECT_EQ(Mixer().WaveOutDevNum(), 0);
  EXPECT_EQ(Mixer().WaveOutDevName(0, false), "");
}

TEST_F(MixerEndpointPath, NamesNormalAndShort) {
  // 9 + 291 = 300 characters. The normal name is cut to 255, and the short name to 31: "Speakers "
  // (9) plus 22 x's.
  const std::u16string longName = u"Speakers " + std::u16string(291, u'x');
  fake::machine().endpoints[0].push_back(Named(longName));
  fake::machine().endpoints[0].push_back(Named(u"Lautsprecher (USB Audio Ger\u00e4t) \u263a"));
  Mixer().Enum();
  // Two endpoints from SetUp plus the two pushed here.
  EXPECT_EQ(Mixer().WaveOutDevNum(), 4);
  EXPECT_EQ(Mixer().WaveInDevNum(), 2);
  EXPECT_EQ(Mixer().WaveOutDevNormalName(1), "Speakers (USB Audio Device)");
  EXPECT_EQ(Mixer().WaveOutDevShortName(1), "Speakers (USB Audio Device)");
  EXPECT_EQ(Mixer().WaveOutDevNormalName(2).size(), 255u);
  EXPECT_EQ(Mixer().WaveOutDevShortName(2), "Speakers " + std::string(22, 'x'));
  // The ANSI code page (1252) has the umlaut, not the smiley.
  EXPECT_EQ(Mixer().WaveOutDevNormalName(3), "Lautsprecher (USB Audio Ger\xe4t) ?");
  EXPECT_EQ(Mixer().WaveOutDevName(4, false), "");  // past the last endpoint
  // Indexes past the end or below zero yield an empty name rather than failing.
  EXPECT_EQ(Mixer().WaveOutDevName(100, false), "");
  EXPECT_EQ(Mixer().WaveOutDevName(-1, true), "");
}

TEST_F(MixerEndpointPath, VolumeAndMute) {
  Endpoint& speakers = fake::machine().endpoints[0][1];
  Endpoint& microphone = fake::machine().endpoints[1][1];
  speakers.minDb = -127.0f;
  speakers.maxDb = 0.0f;
  speakers.levels = {-6.0f, 0.0f};
  microphone.minDb = 0.0f;
  microphone.maxDb = 24.0f;
  microphone.levels = {12.0f, 24.0f};
  microphone.muted = TRUE;
  Mixer().Enum();
  AnsiString out, in;
  ASSERT_TRUE(Activate(out, in));
  int left = 0, right = 0, mute = 0;
  bool noVolume = true, noMute = true;
  ASSERT_TRUE(Mixer().GetVolume(0, -1, left, right, mute, noVolume, noMute));
  EXPECT_EQ(left, 32844);
  EXPECT_EQ(right, 65535);
  EXPECT_EQ(mute, 0);
  EXPECT_FALSE(noVolume);
  EXPECT_FALSE(noMute);
  // Capture: channel 1 is never read, right repeats left.
  ASSERT_TRUE(Mixer().GetVolume(1, -1, left, right, mute, noVolume, noMute));
  // Only channel 0's 12 dB is read, and it is reported for both sides; mute is 1 because the
  // microphone starts muted.
  EXPECT_EQ(left, 13156);
  EXPECT_EQ(right, 13156);
  EXPECT_EQ(mute, 1);

  // Right -1 repeats left, so both speaker channels go to the 0 dB maximum, and mute 1 mutes.
  ASSERT_TRUE(Mixer().SetVolume(0, -1, 65535, -1, 1));
  EXPECT_EQ(speakers.levels, (std::vector<float>{0.0f, 0.0f}));
  EXPECT_TRUE(speakers.muted);
  // Connection 5 is accepted on capture. Left 0 writes the 0 dB minimum and right 65535 the 24 dB
  // maximum, giving {0, 24}.
  ASSERT_TRUE(Mixer().SetVolume(1, 5, 0, 65535, 0));
  EXPECT_EQ(microphone.levels, (std::vector<float>{0.0f, 24.0f}));
  EXPECT_FALSE(microphone.muted);
  // No value leaves anything unchanged here: -1 is the minimum and mutes.
  ASSERT_TRUE(Mixer().SetVolume(0, -1, -1, -1, -1));
  EXPECT_EQ(speakers.levels, (std::vector<float>{-127.0f, -127.0f}));
  EXPECT_TRUE(speakers.muted);
}

TEST_F(MixerEndpointPath, AnEndpointWithoutMuteReportsNoMute) {
  // Changing this path spec is what leaves the speakers without a mute here.
  fake::machine().endpoints[0][1].path = {PartSpec{false, true, false}};
  Mixer().Enum();
  AnsiString out, in;
  ASSERT_TRUE(Activate(out, in));
  int left = 0, right = 0, mute = 7;
  bool noVolume = true, noMute = false;
  ASSERT_TRUE(Mixer().GetVolume(0, -1, left, right, mute, noVolume, noMute));
  EXPECT_TRUE(noMute);
  EXPECT_EQ(mute, 7);  // not written
  EXPECT_FALSE(noVolume);
}

// What the library posts becomes events on this thread, the property and control
// changes only while a pair is selected.
TEST_F(MixerEndpointPath, Events) {
  Log log;
  auto note = [&](const char* what) {
    // what points to a string literal, so the captured pointer stays valid for as long as the
    // handlers are installed.
    return [&log, what](panel::TObject*, uint32_t lPara, uint32_t wPara) {
      log.add(std::string(what) + " " + std::to_string(lPara) + " " + std::to_string(wPara));
    };
  };
  Mixer().OnLineChange = note("line");
  Mixer().OnCtrlChange = note("ctrl");
  Mixer().OnPropertyChange = note("property");
  Mixer().Enum();
  IMMNotificationClient* client = fake::endpointClient();
  ASSERT_NE(client, nullptr);
  const PROPERTYKEY key{};
  // Fires a default change, a property change and the control notifications, pumps them into
  // events, then drains the log so each call reports only its own round.
  auto all = [&] {
    client->OnDefaultDeviceChanged(eRender, eMultimedia, u"x");
    client->OnPropertyValueChanged(u"x", key);
    fake::NotifyControls();
    Pump();
    auto lines = log.lines();
    log.clear();
    return lines;
  };
  EXPECT_EQ(all(), (std::vector<std::string>{"line 0 1"}));
  AnsiString out, in;
  ASSERT_TRUE(Activate(out, in));
  // After a pair is selected, the property event and four control events also arrive.
  EXPECT_EQ(all(), (std::vector<std::string>{"line 0 1", "property 0 1", "ctrl 1 0", "ctrl 1 0",
                                             "ctrl 1 0", "ctrl 1 0"}));
  Mixer().CloseMixer();
  // Once the mixer is closed, only the line event remains.
  EXPECT_EQ(all(), (std::vector<std::string>{"line 0 1"}));
}

TEST_F(MixerEndpointPath, SysDefaultAudioReadsTheTables) {
  // Default render is index 1 and default capture index 0; a successful read reports exactly
  // these.
  fake::machine().defaults[0] = 1;
  fake::machine().defaults[1] = 0;
  Log log;
  Mixer().OnSysDefaultSuccess = [&](panel::TObject*, int outDev, int inDev) {
    log.add("success " + std::to_string(outDev) + " " + std::to_string(inDev));
  };
  Mixer().OnSysDefaultFail = [&](panel::TObject*) { log.add("fail"); };
  Mixer().SysDefaultAudio(false, -1, -1);  // before an enumeration: nothing listed
  Mixer().Enum();
  Mixer().SysDefaultAudio(false, -1, -1);
  Mixer().SysDefaultAudio(true, 0, 0);  // setting is not possible on this path
  // One log line per call, in order: no tables yet, a read after Enum, and a refused set.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"fail", "success 1 0", "fail"}));
  EXPECT_EQ(Mixer().FFindWindow, nullptr);
}

}  // namespace
}  // namespace vz::test
