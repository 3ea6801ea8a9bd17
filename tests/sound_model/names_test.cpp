// The names the A functions give: the model's UTF-8 in the process's ANSI code page,
// cut at 31 characters of it without splitting one, and from Windows 6.0 on the wave
// devices named after their endpoints.
#include <cstring>

#include "kernel/current_profile.h"
#include "sound_fixture.h"

namespace vz::test {
namespace {

// Machine() changes the process's version and code page; SetUp saves the profile and TearDown
// restores it, so later tests see the original machine.
class Names : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    saved_ = *machine::current();
  }
  void TearDown() override {
    machine::set_current(saved_);
    SoundTest::TearDown();
  }
  // This process's machine: its Windows version and ANSI code page.
  void Machine(uint32_t major, uint32_t code_page) {
    machine::Profile p = saved_;
    p.version.major = major;
    p.version.minor = 0;
    p.ansi_code_page = code_page;
    machine::set_current(p);
  }
  static std::string OutName(UINT index) {
    WAVEOUTCAPSA caps;
    // Prefilled with a nonzero byte so a name written without its NUL is not hidden by zeros.
    std::memset(&caps, 0x55, sizeof caps);
    EXPECT_EQ(mm().OutCaps(index, &caps, sizeof caps), MMSYSERR_NOERROR);
    // strnlen stops at the end of szPname if no NUL was written.
    return std::string(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname));
  }
  static std::string InName(UINT index) {
    WAVEINCAPSA caps{};
    EXPECT_EQ(mm().InCaps(index, &caps, sizeof caps), MMSYSERR_NOERROR);
    return std::string(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname));
  }

  machine::Profile saved_;
};

// The 28 'a' plus ä, ö, ü and ß make 32 characters in 1252, one too many, so ß is dropped; the two
// CJK characters each become one '?'.
TEST_F(Names, WaveAndMixerNamesAreInTheAnsiCodePage) {
  struct Case {
    const char* what;
    uint32_t code_page;
    std::string name;      // UTF-8, as the profile gives it
    std::string expected;  // the bytes szPname holds
  } cases[] = {
      {"1252 holds the umlaut", 1252, "USB Ger\xC3\xA4t", "USB Ger\xE4t"},
      {"a character 1252 lacks is '?'", 1252, "USB \xE7\x94\xB5\xE8\xAF\x9D", "USB ??"},
      {"31 characters of the page, not 31 bytes of UTF-8", 1252,
       std::string(28, 'a') + "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F",
       std::string(28, 'a') + "\xE4\xF6\xFC"},
      // Shift-JIS: two bytes a character; 4 + 13 x 2 = 30, a 14th would need 32.
      {"a two-byte page cuts between characters", 932,
       "USBx" +
           [] {
             std::string s;
             for (int i = 0; i < 20; ++i) s += "\xE3\x81\x82";  // HIRAGANA A, 0x82A0 in 932
             return s;
           }(),
       "USBx" +
           [] {
             std::string s;
             for (int i = 0; i < 13; ++i) s += "\x82\xA0";
             return s;
           }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Version 5, so the wave names are the device's own, not endpoint names.
    Machine(5, c.code_page);
    // The UTF-8 name is pasted into the JSON as it is.
    const uint32_t id = plug(R"({"name": ")" + c.name + R"(", "playback": {}, "recording": {}})");
    EXPECT_EQ(OutName(wave_index(id, proto::kRender)), c.expected);
    EXPECT_EQ(InName(wave_index(id, proto::kCapture)), c.expected);
    MIXERCAPSA caps{};
    ASSERT_EQ(mm().MixerCaps(mixer_index(id), &caps, sizeof caps), MMSYSERR_NOERROR);
    // The mixer's name goes through the same conversion and cut.
    EXPECT_EQ(std::string(caps.szPname), c.expected);
  }
}

TEST_F(Names, MixerLinesAndTheirTargetsAreInTheAnsiCodePage) {
  Machine(5, 1252);
  const uint32_t id = plug(R"({"name": "Kopfh\u00f6rer", "playback": {},
    "mixer": [{"side": "playback", "name": "Lautst\u00e4rke", "short_name": "Laut\u00df",
               "controls": [{"type": "volume"}]}]})");
  HMIXER mixer = nullptr;
  ASSERT_EQ(mm().Open(&mixer, mixer_index(id), 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  MIXERLINEA line{};
  line.cbStruct = sizeof line;
  ASSERT_EQ(mm().LineInfo(reinterpret_cast<HMIXEROBJ>(mixer), &line,
                          MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_DESTINATION),
            MMSYSERR_NOERROR);
  EXPECT_STREQ(line.szName, "Lautst\xE4rke");
  EXPECT_STREQ(line.szShortName, "Laut\xDF");
  // The target's name is the device's own name, Kopfhörer.
  EXPECT_STREQ(line.Target.szPname, "Kopfh\xF6rer");
  MIXERCONTROLA control{};
  MIXERLINECONTROLSA lc{};
  lc.cbStruct = sizeof lc;
  lc.dwLineID = line.dwLineID;
  lc.cControls = 1;
  lc.cbmxctrl = sizeof control;
  lc.pamxctrl = &control;
  ASSERT_EQ(mm().LineControls(reinterpret_cast<HMIXEROBJ>(mixer), &lc, MIXER_OBJECTF_HMIXER),
            MMSYSERR_NOERROR);
  // A control's name is its line's short name followed by " Volume".
  EXPECT_STREQ(control.szName, "Laut\xDF Volume");
  mm().Close(mixer);
}

// Under 6 the names become "Speakers (name)" and "Microphone (name)" and are then cut to 31:
// "Speakers (" is 10 characters, leaving 21 of the 40-character name, and "Microphone (" is 12,
// leaving 19.
TEST_F(Names, FromWindowsSixOnWaveDevicesCarryTheEndpointNames) {
  const std::string long_name = "A Forty Character Long Sound Device Name";
  const uint32_t id = plug(R"({"name": ")" + long_name + R"(", "playback": {}, "recording": {}})");
  struct Case {
    uint32_t major;
    std::string out, in;
  } cases[] = {
      {5, long_name.substr(0, 31), long_name.substr(0, 31)},
      {6, ("Speakers (" + long_name + ")").substr(0, 31),
       ("Microphone (" + long_name + ")").substr(0, 31)},
  };
  for (const Case& c : cases) {
    Machine(c.major, 1252);
    EXPECT_EQ(OutName(wave_index(id, proto::kRender)), c.out) << c.major;
    EXPECT_EQ(InName(wave_index(id, proto::kCapture)), c.in) << c.major;
  }
  Machine(6, 1252);
  // Index 0 is not plugged by this test; at 27 characters its name keeps the closing parenthesis.
  EXPECT_EQ(OutName(0), "Speakers (USB Audio Device)");
  EXPECT_EQ(InName(0), "Microphone (USB Audio Device)");
}

}  // namespace
}  // namespace vz::test
