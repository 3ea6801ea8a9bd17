// Wave devices as the panel counts and names them: one per active side, product names
// cut to 31 characters, the capability records at the sizes programs quote.
#include <cstring>

#include "sound_fixture.h"

namespace vz::test {
namespace {

// Adds nothing to SoundTest; it only gives these tests their own suite name.
class Wave : public SoundTest {};

TEST_F(Wave, TheBuiltInMachineHasTheHandsetFirstInBothDirections) {
  // At least two each way: index 0 is the handset, index 1 the built-in device checked below.
  ASSERT_GE(mm().OutDevs(), 2u);
  ASSERT_GE(mm().InDevs(), 2u);
  WAVEOUTCAPSA out;
  ASSERT_EQ(mm().OutCaps(0, &out, sizeof out), MMSYSERR_NOERROR);
  EXPECT_STREQ(out.szPname, "USB Audio Device");
  EXPECT_EQ(out.wChannels, 2);
  WAVEINCAPSA in;
  ASSERT_EQ(mm().InCaps(1, &in, sizeof in), MMSYSERR_NOERROR);
  EXPECT_STREQ(in.szPname, "Built-in Audio");
  EXPECT_EQ(in.wChannels, 1);
}

TEST_F(Wave, CountsAndNamesFollowThePluggedDevices) {
  UINT outs = mm().OutDevs(), ins = mm().InDevs();
  // Forty characters, more than the 31 characters plus terminator that szPname holds.
  const std::string long_name = "A Forty Character Long Sound Device Name";  // 40
  // A playback side only, so the output count grows and the input count does not.
  uint32_t id = plug(R"({"name": ")" + long_name + R"(", "playback": {}})");
  EXPECT_EQ(mm().OutDevs(), outs + 1);
  EXPECT_EQ(mm().InDevs(), ins);  // no recording side

  UINT at = wave_index(id, proto::kRender);
  WAVEOUTCAPSA caps;
  // The 0x55 fill means the name must end with a terminator written by OutCaps; without one,
  // std::string would read on into the fill.
  std::memset(&caps, 0x55, sizeof caps);
  ASSERT_EQ(mm().OutCaps(at, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_EQ(std::string(caps.szPname), long_name.substr(0, 31));

  // An unplugged side is no wave device any more.
  proto::Empty e;
  // Status 0 from ask means the station accepted the change.
  ASSERT_EQ(ask(proto::SoundSetState{id, proto::kRender, proto::kStateUnplugged}, e), 0u);
  EXPECT_EQ(mm().OutDevs(), outs);
}

TEST_F(Wave, AFailingCapabilityQueryStillCounts) {
  UINT outs = mm().OutDevs();
  // caps_fail makes both capability queries fail while the device is still counted.
  uint32_t id = plug(R"({"name": "Broken", "caps_fail": true, "playback": {}, "recording": {}})");
  EXPECT_EQ(mm().OutDevs(), outs + 1);
  WAVEOUTCAPSA out;
  EXPECT_EQ(mm().OutCaps(wave_index(id, proto::kRender), &out, sizeof out), MMSYSERR_NODRIVER);
  WAVEINCAPSA in;
  EXPECT_EQ(mm().InCaps(wave_index(id, proto::kCapture), &in, sizeof in), MMSYSERR_NODRIVER);
}

TEST_F(Wave, BadArgumentsAreRefused) {
  WAVEOUTCAPSA out;
  WAVEINCAPSA in;
  struct Case {
    const char* what;
    MMRESULT got, expected;
  } cases[] = {
      {"out index past the end", mm().OutCaps(mm().OutDevs(), &out, sizeof out),
       MMSYSERR_BADDEVICEID},
      {"in index past the end", mm().InCaps(1000, &in, sizeof in), MMSYSERR_BADDEVICEID},
      {"no record", mm().OutCaps(0, nullptr, sizeof out), MMSYSERR_INVALPARAM},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;

  // A short size gets only what fits.
  std::memset(&in, 0x55, sizeof in);
  // In WAVEINCAPSA, wMid, wPid and vDriverVersion take 8 bytes, so 10 bytes reach only szPname[0]
  // and [1], and [2] keeps the fill.
  ASSERT_EQ(mm().InCaps(0, &in, 10), MMSYSERR_NOERROR);
  EXPECT_EQ(in.szPname[0], 'U');
  EXPECT_EQ(static_cast<unsigned char>(in.szPname[2]), 0x55);
}

TEST_F(Wave, TheStationChecksTheDevicesItIsGiven) {
  proto::SoundDevice good = described(R"({"name": "Checked", "playback": {}})");
  struct Case {
    const char* what;
    proto::SoundDevice device;
  };
  // Each case starts as a copy of the good device and breaks one field of it.
  std::vector<Case> cases = {{"no name", good}, {"no side", good}, {"a level out of range", good}};
  cases[0].device.name.clear();
  cases[1].device.playback.present = 0;
  cases[2].device.playback.level_db[0] = 10;
  UINT outs = mm().OutDevs();
  for (const Case& c : cases) {
    proto::SoundDevice added;
    EXPECT_EQ(ask(proto::SoundAdd{c.device}, added), static_cast<uint32_t>(ERROR_INVALID_PARAMETER))
        << c.what;
  }
  // An unchanged count shows that none of the refused devices was added.
  EXPECT_EQ(mm().OutDevs(), outs);
}

}  // namespace
}  // namespace vz::test
