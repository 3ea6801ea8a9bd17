// Mixers as the panel reads them: the mixer of a wave device, its capabilities, its
// destination and source lines, every control of a line, and the values of volume,
// mute, mixer and mux controls; bad handles and indexes are refused.
#include <algorithm>
#include <cstring>

#include "sound_fixture.h"

namespace vz::test {
namespace {

// A handset-like device whose microphone destination selects its source with a mux.
constexpr const char* kPhone = R"({"name": "USB Phone", "playback": {"level_db": -6},
  "recording": {},
  "mixer": [
    {"side": "playback", "name": "Speaker", "channels": 2, "component_type": 4,
     "controls": [{"type": "volume"}, {"type": "mute"}],
     "sources": [{"name": "Wave", "channels": 2, "component_type": 4104,
                  "controls": [{"type": "volume", "value": 1000}, {"type": "mute"}]}]},
    {"side": "recording", "name": "Recording Control", "short_name": "Recording",
     "component_type": 7,
     "controls": [{"type": "volume", "disabled": true}, {"type": "mux", "value": [1, 0]}],
     "sources": [{"name": "Microphone", "component_type": 4099},
                 {"name": "Line In", "component_type": 4098}]}]})";

// Each test starts with kPhone plugged and its mixer open on mixer_; the helpers all query through
// that handle with MIXER_OBJECTF_HMIXER. A test that closes the mixer itself sets mixer_ to null
// so TearDown does not close it again.
class Mixer : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    // mixer_index reads the station's mixer list after the plug, so the index counts this device.
    id_ = plug(kPhone);
    ASSERT_EQ(mm().Open(&mixer_, mixer_index(id_), 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  }
  void TearDown() override {
    if (mixer_) mm().Close(mixer_);
    SoundTest::TearDown();
  }
  HMIXEROBJ obj() const { return reinterpret_cast<HMIXEROBJ>(mixer_); }

  // Sets only cbStruct and the two indexes; flags choose whether LineInfo reads a destination or
  // one of its sources. A failure is reported, but the record is still returned and the test goes
  // on.
  MIXERLINEA line(DWORD dest, DWORD source, DWORD flags) {
    MIXERLINEA l{};
    l.cbStruct = sizeof l;
    l.dwDestination = dest;
    l.dwSource = source;
    EXPECT_EQ(mm().LineInfo(obj(), &l, MIXER_OBJECTF_HMIXER | flags), MMSYSERR_NOERROR);
    return l;
  }
  // No ONEBY flag means all of the line's controls at once, so the array is sized from the line's
  // own cControls.
  std::vector<MIXERCONTROLA> controls(const MIXERLINEA& l) {
    std::vector<MIXERCONTROLA> out(l.cControls);
    MIXERLINECONTROLSA lc{};
    lc.cbStruct = 24;  // as a 32-bit program writes it
    lc.dwLineID = l.dwLineID;
    lc.cControls = l.cControls;
    lc.cbmxctrl = sizeof(MIXERCONTROLA);
    lc.pamxctrl = out.data();
    EXPECT_EQ(mm().LineControls(obj(), &lc, MIXER_OBJECTF_HMIXER), MMSYSERR_NOERROR);
    return out;
  }
  // values holds channels × items LONGs, channel by channel with that channel's items inside it,
  // one LONG each as cbDetails says. set picks SetDetails over GetDetails on the same record.
  MMRESULT details(DWORD control, DWORD channels, DWORD items, LONG* values, bool set = false) {
    MIXERCONTROLDETAILS md{};
    // The same 32-bit record size used in controls().
    md.cbStruct = 24;
    md.dwControlID = control;
    md.cChannels = channels;
    md.cMultipleItems = items;
    md.cbDetails = 4;
    md.paDetails = values;
    return set ? mm().SetDetails(obj(), &md, MIXER_OBJECTF_HMIXER)
               : mm().GetDetails(obj(), &md, MIXER_OBJECTF_HMIXER);
  }

  uint32_t id_ = 0;
  HMIXER mixer_ = nullptr;
};

TEST_F(Mixer, WaveDevicesLeadToTheirMixer) {
  // Started at 99, not 0, so a call that succeeds without writing id shows as a mismatch.
  UINT id = 99;
  // With MIXER_OBJECTF_WAVEOUT the object argument is a wave-out device id cast to a handle, not
  // an open handle.
  ASSERT_EQ(mm().GetID(reinterpret_cast<HMIXEROBJ>(
                           static_cast<uintptr_t>(wave_index(id_, proto::kRender))),
                       &id, MIXER_OBJECTF_WAVEOUT),
            MMSYSERR_NOERROR);
  EXPECT_EQ(id, mixer_index(id_));
  UINT in_id = 99;
  ASSERT_EQ(mm().GetID(reinterpret_cast<HMIXEROBJ>(
                           static_cast<uintptr_t>(wave_index(id_, proto::kCapture))),
                       &in_id, MIXER_OBJECTF_WAVEIN),
            MMSYSERR_NOERROR);
  // The phone's capture wave device leads to the same mixer as its render one.
  EXPECT_EQ(in_id, id);
  // The same call on the open mixer handle gives its index as well.
  ASSERT_EQ(mm().GetID(obj(), &id, MIXER_OBJECTF_HMIXER), MMSYSERR_NOERROR);
  EXPECT_EQ(id, mixer_index(id_));

  MIXERCAPSA caps;
  ASSERT_EQ(mm().MixerCaps(id, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_STREQ(caps.szPname, "USB Phone");
  // Two destinations: kPhone's Speaker and its Recording Control.
  EXPECT_EQ(caps.cDestinations, 2u);
  // MixerDevs counts every mixer the station lists, not only the phone's.
  EXPECT_EQ(mm().MixerDevs(), static_cast<UINT>(proto::mixer_devices(model()).size()));
}

TEST_F(Mixer, LinesDescribeTheDevice) {
  MIXERLINEA speaker = line(0, 0, MIXER_GETLINEINFOF_DESTINATION);
  EXPECT_STREQ(speaker.szName, "Speaker");
  EXPECT_EQ(speaker.cChannels, 2u);
  // cConnections is the number of sources; the Speaker has only Wave.
  EXPECT_EQ(speaker.cConnections, 1u);
  EXPECT_EQ(speaker.cControls, 2u);
  // Only ACTIVE: a destination does not carry the SOURCE flag.
  EXPECT_EQ(speaker.fdwLine, static_cast<DWORD>(MIXERLINE_LINEF_ACTIVE));
  EXPECT_EQ(speaker.Target.dwType, static_cast<DWORD>(MIXERLINE_TARGETTYPE_WAVEOUT));
  // A playback destination points at the render wave device of the same device.
  EXPECT_EQ(speaker.Target.dwDeviceID, wave_index(id_, proto::kRender));

  // Destination 1 is the Recording Control; its source 1 is Line In, the second of its two
  // sources.
  MIXERLINEA line_in = line(1, 1, MIXER_GETLINEINFOF_SOURCE);
  EXPECT_STREQ(line_in.szName, "Line In");
  EXPECT_EQ(line_in.dwDestination, 1u);
  EXPECT_EQ(line_in.dwSource, 1u);
  // The component type comes straight from the profile's component_type.
  EXPECT_EQ(line_in.dwComponentType, 4098u);
  EXPECT_TRUE(line_in.fdwLine & MIXERLINE_LINEF_SOURCE);
  // Line In lists no controls in the profile.
  EXPECT_EQ(line_in.cControls, 0u);

  // Asked again by dwLineID alone, LineInfo must find the same line without the indexes.
  MIXERLINEA by_id{};
  by_id.cbStruct = sizeof by_id;
  by_id.dwLineID = line_in.dwLineID;
  ASSERT_EQ(mm().LineInfo(obj(), &by_id, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_LINEID),
            MMSYSERR_NOERROR);
  EXPECT_STREQ(by_id.szName, "Line In");
}

TEST_F(Mixer, ControlsCarryTypesAndFlags) {
  std::vector<MIXERCONTROLA> speaker = controls(line(0, 0, MIXER_GETLINEINFOF_DESTINATION));
  ASSERT_EQ(speaker.size(), 2u);
  // 148 is the size of MIXERCONTROLA; each record returned carries it in cbStruct.
  EXPECT_EQ(speaker[0].cbStruct, 148u);
  EXPECT_EQ(speaker[0].dwControlType, static_cast<DWORD>(MIXERCONTROL_CONTROLTYPE_VOLUME));
  // Volume runs over 0..65535.
  EXPECT_EQ(speaker[0].Bounds.dwMaximum, 65535u);
  EXPECT_EQ(speaker[1].dwControlType, static_cast<DWORD>(MIXERCONTROL_CONTROLTYPE_MUTE));
  // Mute is uniform: one value stands for all channels.
  EXPECT_EQ(speaker[1].fdwControl, static_cast<DWORD>(MIXERCONTROL_CONTROLF_UNIFORM));

  std::vector<MIXERCONTROLA> rec = controls(line(1, 0, MIXER_GETLINEINFOF_DESTINATION));
  ASSERT_EQ(rec.size(), 2u);
  // The profile's "disabled": true shows as the DISABLED flag.
  EXPECT_TRUE(rec[0].fdwControl & MIXERCONTROL_CONTROLF_DISABLED);
  EXPECT_EQ(rec[1].dwControlType, static_cast<DWORD>(MIXERCONTROL_CONTROLTYPE_MUX));
  // A mux is uniform and has one item per source of its destination, two here.
  EXPECT_EQ(rec[1].fdwControl,
            static_cast<DWORD>(MIXERCONTROL_CONTROLF_UNIFORM | MIXERCONTROL_CONTROLF_MULTIPLE));
  EXPECT_EQ(rec[1].cMultipleItems, 2u);
}

TEST_F(Mixer, ValuesReadAndWrite) {
  std::vector<MIXERCONTROLA> speaker = controls(line(0, 0, MIXER_GETLINEINFOF_DESTINATION));
  LONG v[31] = {};
  ASSERT_EQ(details(speaker[0].dwControlID, 2, 0, v), MMSYSERR_NOERROR);
  EXPECT_EQ(v[0], 32845);  // -6 dB on -127..0
  EXPECT_EQ(v[1], 32845);

  // One channel given for a two-channel volume sets both.
  v[0] = 49152;
  ASSERT_EQ(details(speaker[0].dwControlID, 1, 0, v, true), MMSYSERR_NOERROR);
  LONG back[2] = {};
  ASSERT_EQ(details(speaker[0].dwControlID, 2, 0, back), MMSYSERR_NOERROR);
  EXPECT_EQ(back[0], 49152);
  EXPECT_EQ(back[1], 49152);

  // The mux selects one source of the recording destination.
  std::vector<MIXERCONTROLA> rec = controls(line(1, 0, MIXER_GETLINEINFOF_DESTINATION));
  // {0, 1} selects the second source, Line In; the profile started with {1, 0}, Microphone.
  LONG items[2] = {0, 1};
  // One channel with two items: a uniform mux's value is one entry per source.
  ASSERT_EQ(details(rec[1].dwControlID, 1, 2, items, true), MMSYSERR_NOERROR);
  LONG read[2] = {};
  ASSERT_EQ(details(rec[1].dwControlID, 1, 2, read), MMSYSERR_NOERROR);
  EXPECT_EQ(read[0], 0);
  EXPECT_EQ(read[1], 1);

  // A source line's own volume.
  std::vector<MIXERCONTROLA> wave = controls(line(0, 0, MIXER_GETLINEINFOF_SOURCE));
  // The Wave source's own volume is the 1000 given in the profile, apart from the Speaker's level.
  ASSERT_EQ(details(wave[0].dwControlID, 2, 0, v), MMSYSERR_NOERROR);
  EXPECT_EQ(v[0], 1000);
}

TEST_F(Mixer, BadRequestsAreRefused) {
  MIXERLINEA l{};
  l.cbStruct = sizeof l;
  l.dwDestination = 2;  // the number of destinations
  // With no GETLINEINFOF flag the query is by destination, since that flag is zero, and index 2 is
  // past the last destination.
  EXPECT_EQ(mm().LineInfo(obj(), &l, MIXER_OBJECTF_HMIXER), MMSYSERR_INVALPARAM);
  l.dwDestination = 0;
  // Destination 0 has one source, index 0, so source 1 is out of range.
  l.dwSource = 1;
  EXPECT_EQ(mm().LineInfo(obj(), &l, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_SOURCE),
            MMSYSERR_INVALPARAM);
  // A cbStruct that is not the size of a MIXERLINEA is refused before any lookup.
  l.cbStruct = 100;
  EXPECT_EQ(mm().LineInfo(obj(), &l, MIXER_OBJECTF_HMIXER), MMSYSERR_INVALPARAM);

  HMIXER stale = reinterpret_cast<HMIXER>(uintptr_t{0x7777});
  l.cbStruct = sizeof l;
  EXPECT_EQ(mm().LineInfo(reinterpret_cast<HMIXEROBJ>(stale), &l, MIXER_OBJECTF_HMIXER),
            MMSYSERR_INVALHANDLE);
  EXPECT_EQ(mm().Close(stale), MMSYSERR_INVALHANDLE);
  HMIXER m = nullptr;
  // MixerDevs() is one past the last mixer index.
  EXPECT_EQ(mm().Open(&m, mm().MixerDevs(), 0, 0, 0), MMSYSERR_BADDEVICEID);
  // Index 0 is a listed mixer, so the refusal here comes from the window callback arguments.
  EXPECT_EQ(mm().Open(&m, 0, 0x1234, 0, CALLBACK_WINDOW), MMSYSERR_INVALPARAM);
  UINT id = 0;
  EXPECT_EQ(mm().GetID(reinterpret_cast<HMIXEROBJ>(uintptr_t{500}), &id, MIXER_OBJECTF_WAVEOUT),
            MMSYSERR_BADDEVICEID);

  std::vector<MIXERCONTROLA> speaker = controls(line(0, 0, MIXER_GETLINEINFOF_DESTINATION));
  LONG v[31] = {};
  // An unknown control id has its own error, distinct from a bad parameter.
  EXPECT_EQ(details(9999, 1, 0, v), MIXERR_INVALCONTROL);
  EXPECT_EQ(details(speaker[0].dwControlID, 3, 0, v), MMSYSERR_INVALPARAM);  // channels
  EXPECT_EQ(details(speaker[1].dwControlID, 3, 0, v), MMSYSERR_INVALPARAM);  // uniform mute

  // A closed handle is refused from then on.
  ASSERT_EQ(mm().Close(mixer_), MMSYSERR_NOERROR);
  EXPECT_EQ(details(speaker[0].dwControlID, 2, 0, v), MMSYSERR_INVALHANDLE);
  // Already closed above, so TearDown must not close it again.
  mixer_ = nullptr;
}

// A uniform control is read and written with one channel or with all of the line's,
// as Windows allows; each channel holds the one value.
TEST_F(Mixer, AUniformControlTakesOneChannelOrTheLines) {
  // A two-channel recording destination whose mux starts at {0, 1}, Line In.
  const uint32_t id = plug(R"({"name": "Stereo Recorder", "recording": {"channels": 2},
    "mixer": [{"side": "recording", "name": "Recording Control", "channels": 2,
               "controls": [{"type": "volume"}, {"type": "mux", "value": [0, 1]}],
               "sources": [{"name": "Microphone", "channels": 2}, {"name": "Line In"}]}]})");
  HMIXER m = nullptr;
  ASSERT_EQ(mm().Open(&m, mixer_index(id), 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  // Swapped into mixer_ so line(), controls() and details() act on this mixer; swapped back before
  // closing so TearDown still closes the phone's.
  std::swap(m, mixer_);
  std::vector<MIXERCONTROLA> rec = controls(line(0, 0, MIXER_GETLINEINFOF_DESTINATION));
  const DWORD mux = rec[1].dwControlID;
  ASSERT_TRUE(rec[1].fdwControl & MIXERCONTROL_CONTROLF_UNIFORM);
  struct Case {
    DWORD channels;
    MMRESULT result;
  } cases[] = {{1, MMSYSERR_NOERROR}, {2, MMSYSERR_NOERROR}, {3, MMSYSERR_INVALPARAM}};
  for (const Case& c : cases) {
    // Filled with 7 so any entry the read leaves unwritten fails the checks.
    LONG v[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(details(mux, c.channels, 2, v), c.result) << c.channels;
    if (c.result != MMSYSERR_NOERROR) continue;
    for (DWORD ch = 0; ch < c.channels; ++ch) {
      // v[ch * 2] is channel ch's Microphone item and v[ch * 2 + 1] its Line In item; every
      // channel holds {0, 1}.
      EXPECT_EQ(v[ch * 2], 0) << c.channels;
      EXPECT_EQ(v[ch * 2 + 1], 1) << c.channels;
    }
  }
  // Written as two channels, the first one counts.
  LONG both[4] = {1, 0, 0, 1};
  ASSERT_EQ(details(mux, 2, 2, both, true), MMSYSERR_NOERROR);
  LONG read[2] = {};
  ASSERT_EQ(details(mux, 1, 2, read), MMSYSERR_NOERROR);
  EXPECT_EQ(read[0], 1);
  EXPECT_EQ(read[1], 0);
  std::swap(m, mixer_);
  // This closes the Stereo Recorder's mixer; mixer_ holds the phone's again.
  mm().Close(m);
}

// An open mixer's handle is never taken for a mixer id, whatever the numbers.
TEST_F(Mixer, CapabilitiesTellAMixerIdFromAnOpenHandle) {
  const UINT phone = mixer_index(id_);
  // Only the phone's index reports "USB Phone"; other mixers the station lists have other names.
  for (UINT index = 0; index < mm().MixerDevs(); ++index) {
    MIXERCAPSA by_id{};
    ASSERT_EQ(mm().MixerCaps(index, &by_id, sizeof by_id), MMSYSERR_NOERROR);
    EXPECT_EQ(index == phone, std::string(by_id.szPname) == "USB Phone") << index;
  }
  MIXERCAPSA by_handle{};
  // The open handle passed in place of an id gives the phone's capabilities.
  ASSERT_EQ(mm().MixerCaps(reinterpret_cast<UINT_PTR>(mixer_), &by_handle, sizeof by_handle),
            MMSYSERR_NOERROR);
  EXPECT_STREQ(by_handle.szPname, "USB Phone");
  // A value beside the handle but not one is INVALHANDLE, while the first id past the list is
  // BADDEVICEID: the two kinds of value get different errors.
  EXPECT_EQ(mm().MixerCaps(reinterpret_cast<UINT_PTR>(mixer_) + 1000, &by_handle, sizeof by_handle),
            MMSYSERR_INVALHANDLE);
  EXPECT_EQ(mm().MixerCaps(mm().MixerDevs(), &by_handle, sizeof by_handle), MMSYSERR_BADDEVICEID);
}

// The device is removed while mixer_ stays open; its handle then finds no driver.
TEST_F(Mixer, AnUnpluggedDevicesHandleFindsNoDriver) {
  proto::Empty e;
  ASSERT_EQ(ask(proto::SoundRemove{id_}, e), 0u);
  // Drops the id from the fixture's list, so TearDown does not remove it a second time.
  pulled(id_);
  MIXERLINEA l{};
  l.cbStruct = sizeof l;
  EXPECT_EQ(mm().LineInfo(obj(), &l, MIXER_OBJECTF_HMIXER), MMSYSERR_NODRIVER);
}

// A line switched to fail answers no query for itself or its controls; the lines
// beside it answer as before.
TEST_F(Mixer, FailingLinesRefuseTheirQueries) {
  // The Speaker's controls fail, the Wave source's line info fails, and the Aux source beside it
  // is sound.
  const uint32_t id = plug(R"({"name": "Faulty Phone", "playback": {}, "recording": {},
    "mixer": [{"side": "playback", "name": "Speaker", "controls_fail": true,
               "controls": [{"type": "volume"}],
               "sources": [{"name": "Wave", "info_fail": true},
                           {"name": "Aux", "controls": [{"type": "mute"}]}]},
              {"side": "recording", "name": "Recording Control"}]})");
  HMIXER faulty = nullptr;
  ASSERT_EQ(mm().Open(&faulty, mixer_index(id), 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  auto obj = reinterpret_cast<HMIXEROBJ>(faulty);
  // Resets the record each time so nothing from an earlier query is read back.
  auto info = [&](DWORD dest, DWORD source, DWORD query, MIXERLINEA& l) {
    l = MIXERLINEA{};
    l.cbStruct = sizeof l;
    l.dwDestination = dest;
    l.dwSource = source;
    return mm().LineInfo(obj, &l, MIXER_OBJECTF_HMIXER | query);
  };
  auto controls = [&](DWORD line_id, DWORD count, DWORD query, DWORD control_id = 0) {
    // At least one slot, so out.data() points at room even for a count of zero.
    std::vector<MIXERCONTROLA> out(std::max<DWORD>(count, 1));
    MIXERLINECONTROLSA lc{};
    lc.cbStruct = sizeof lc;
    lc.dwLineID = line_id;
    // The id and the type share their place in the record.
    if (query == MIXER_GETLINECONTROLSF_ONEBYTYPE)
      lc.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    else
      lc.dwControlID = control_id;
    lc.cControls = count;
    lc.cbmxctrl = sizeof(MIXERCONTROLA);
    lc.pamxctrl = out.data();
    return mm().LineControls(obj, &lc, MIXER_OBJECTF_HMIXER | query);
  };
  MIXERLINEA speaker, wave, aux;
  ASSERT_EQ(info(0, 0, MIXER_GETLINEINFOF_DESTINATION, speaker), MMSYSERR_NOERROR);
  // Wave, source 0, is set to fail, so its own info fails while Aux, source 1, still answers.
  EXPECT_EQ(info(0, 0, MIXER_GETLINEINFOF_SOURCE, wave), MMSYSERR_ERROR);
  ASSERT_EQ(info(0, 1, MIXER_GETLINEINFOF_SOURCE, aux), MMSYSERR_NOERROR);
  EXPECT_STREQ(aux.szName, "Aux");
  // Wave's line id comes from the station's record, since LineInfo does not give it.
  const proto::SoundDevice stored = device(id);
  MIXERLINEA by_id{};
  by_id.cbStruct = sizeof by_id;
  by_id.dwLineID = stored.destinations[0].sources[0].id;
  EXPECT_EQ(mm().LineInfo(obj, &by_id, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_LINEID),
            MMSYSERR_ERROR);

  // The Speaker's volume id also comes from the record, because listing the Speaker's controls
  // fails.
  const DWORD volume = stored.destinations[0].line.controls[0].id;
  struct Case {
    const char* what;
    MMRESULT got, expected;
  } cases[] = {
      {"all of the failing line's controls",
       controls(speaker.dwLineID, 1, MIXER_GETLINECONTROLSF_ALL), MMSYSERR_ERROR},
      {"one of them by type", controls(speaker.dwLineID, 1, MIXER_GETLINECONTROLSF_ONEBYTYPE),
       MMSYSERR_ERROR},
      {"one of them by id", controls(0, 1, MIXER_GETLINECONTROLSF_ONEBYID, volume), MMSYSERR_ERROR},
      {"a line beside it", controls(aux.dwLineID, 1, MIXER_GETLINECONTROLSF_ALL), MMSYSERR_NOERROR},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  // Its values still read: only the descriptions fail.
  LONG values[2] = {};
  MIXERCONTROLDETAILS md{};
  md.cbStruct = sizeof md;
  md.dwControlID = volume;
  md.cChannels = 1;
  md.cbDetails = sizeof(LONG);
  md.paDetails = values;
  EXPECT_EQ(mm().GetDetails(obj, &md, MIXER_OBJECTF_HMIXER), MMSYSERR_NOERROR);
  mm().Close(faulty);
}

// mixer_caps_fail makes MixerCaps answer NODRIVER by id and by handle, while Open and LineInfo
// still succeed.
TEST_F(Mixer, AMixerWhoseCapabilitiesFailIsStillListedAndOpened) {
  const uint32_t id = plug(
      R"({"name": "Capless Phone", "mixer_caps_fail": true, "playback": {}, "recording": {}})");
  MIXERCAPSA caps;
  EXPECT_EQ(mm().MixerCaps(mixer_index(id), &caps, sizeof caps), MMSYSERR_NODRIVER);
  HMIXER opened = nullptr;
  ASSERT_EQ(mm().Open(&opened, mixer_index(id), 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  EXPECT_EQ(mm().MixerCaps(reinterpret_cast<UINT_PTR>(opened), &caps, sizeof caps),
            MMSYSERR_NODRIVER);
  MIXERLINEA l{};
  l.cbStruct = sizeof l;
  EXPECT_EQ(mm().LineInfo(reinterpret_cast<HMIXEROBJ>(opened), &l,
                          MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_DESTINATION),
            MMSYSERR_NOERROR);
  mm().Close(opened);
}

}  // namespace
}  // namespace vz::test
