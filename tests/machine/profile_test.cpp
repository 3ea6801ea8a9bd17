/*
 * Tests the machine profile: the built-in default, the JSON text that serialize writes and parse
 * reads back, parse's defaults for absent keys, and its refusals. Every refusal is a ProfileError
 * whose message starts with the name passed to parse, or with the path passed to load, and then
 * names the field by its dotted and indexed path. Limits on nesting depth and text size are
 * checked before any section is read. The sound section, file save and load in a temporary
 * directory, and export_missing's case rules are covered last.
 */
#include "machine/profile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace vz::machine {
namespace {

// The system folder must be absolute and end in "/system32", and the default profile lists no HID
// devices.
TEST(Profile, DefaultIsWindowsXpOnCodePage1252) {
  Profile p = default_profile();
  EXPECT_EQ(p.version.platform_id, 2u);
  EXPECT_EQ(p.version.major, 5u);
  EXPECT_EQ(p.version.minor, 1u);
  EXPECT_EQ(p.version.build, 2600u);
  EXPECT_EQ(p.version.csd, "Service Pack 3");
  EXPECT_EQ(p.ansi_code_page, 1252u);
  EXPECT_TRUE(p.system_folder.ends_with("/system32")) << p.system_folder;
  EXPECT_EQ(p.system_folder[0], '/');
  EXPECT_TRUE(p.hid_devices.empty());
}

// Every field is set away from its default, so a field that serialize drops or parse misreads
// makes back differ from p.
TEST(Profile, SerializedProfileParsesBackUnchanged) {
  Profile p = default_profile();
  // The values are positional, in the member order of the version struct.
  p.version = {1, 4, 90, 3000, "A", 1, 2, 3, 4};
  p.ansi_code_page = 1251;
  p.system_folder = "/opt/machine/system32";
  // Just under the 4294967295 limit that parse enforces for this field, so any narrowing on the
  // way through the text would show.
  p.tick_offset_ms = 4294900000u;
  p.missing_exports["user32.dll"] = {"RegisterDeviceNotificationA", "UnregisterDeviceNotification"};
  HidDevice d;
  d.vendor_id = 0x1234;
  d.product_id = 0xABCD;
  d.version = 0x0100;
  d.usage_page = 0x0B;
  d.usage = 0x05;
  d.link_collections = {{0x0B, 0x05, 0, 1}, {0x0C, 0x01, 0, 2}};
  d.input_report_length = 9;
  d.output_report_length = 9;
  // A raw string full of backslashes, braces and ampersands, so the writer's escaping must
  // round-trip exactly.
  d.path = R"(\\?\hid#vid_1234&pid_abcd#1&2&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})";
  p.hid_devices.push_back(d);
  // Positional in the order kind, sysfs root, dev root, uevents; an absolute path is one of the
  // two forms parse accepts for uevents.
  p.hid_backend = {"hidraw", "/tmp/sys", "/tmp/dev", "/tmp/uevents"};
  p.sound = default_sound();
  // Muting device 0's playback makes the sound section differ from default_sound().
  p.sound.devices[0].playback.muted = 1;
  p.sound.backend = "pulse";
  p.sound.server = "unix:/tmp/pulse/native";

  // Called without a source name, unlike the refusal cases.
  Profile back = parse(serialize(p));
  EXPECT_EQ(back, p);
}

// Defaults hold inside a given section too: version is present but has no build, so build stays
// 2600.
TEST(Profile, MissingKeysKeepTheDefaults) {
  Profile p = parse(
      R"({"version": {"major": 6, "minor": 0}, "hid_devices": [{"vendor_id": 1, "product_id": 2}]})");
  EXPECT_EQ(p.version.major, 6u);
  EXPECT_EQ(p.version.minor, 0u);
  EXPECT_EQ(p.version.build, 2600u);
  EXPECT_EQ(p.ansi_code_page, 1252u);
  ASSERT_EQ(p.hid_devices.size(), 1u);
  EXPECT_EQ(p.hid_devices[0].vendor_id, 1);
  // path is optional for a device, while product_id is required, as a refusal case below shows.
  EXPECT_TRUE(p.hid_devices[0].path.empty());
  EXPECT_EQ(p.hid_backend, (HidBackendSettings{"virtual", "/sys", "/dev", "netlink"}));
  // A partial hid_backend keeps the defaults of the three keys it leaves out.
  EXPECT_EQ(parse(R"({"hid_backend": {"kind": "hidraw"}})").hid_backend,
            (HidBackendSettings{"hidraw", "/sys", "/dev", "netlink"}));
}

// One parse input paired with the exact what() text it must raise.
struct Refusal {
  const char* text;
  const char* message;
};

class ProfileRefusal : public ::testing::TestWithParam<Refusal> {};

// The name "profile.json" given to parse is the prefix that every expected message carries.
TEST_P(ProfileRefusal, NamesTheFileAndTheField) {
  try {
    parse(GetParam().text, "profile.json");
    // Reached only if parse returned instead of throwing.
    FAIL() << "accepted: " << GetParam().text;
  } catch (const ProfileError& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileRefusal,
    ::testing::Values(
        Refusal{R"({"hid_devices": [{"vendr": 1}]})",
                "profile.json: unknown field 'hid_devices[0].vendr'"},
        Refusal{R"({"colour": 1})", "profile.json: unknown field 'colour'"},
        Refusal{R"({"version": {"major": 5, "patch": 1}})",
                "profile.json: unknown field 'version.patch'"},
        Refusal{R"({"version": 5})", "profile.json: field 'version' must be an object"},
        Refusal{R"({"version": {"major": "5"}})",
                "profile.json: field 'version.major' must be an unsigned integer"},
        Refusal{R"({"version": {"build": -1}})",
                "profile.json: field 'version.build' must be an unsigned integer"},
        Refusal{R"({"version": {"minor": 1.5}})",
                "profile.json: field 'version.minor' must be an unsigned integer"},
        Refusal{
            R"({"ansi_code_page": 99999})",
            "profile.json: field 'ansi_code_page' names code page 99999, which is not supported"},
        Refusal{R"({"system_folder": "relative/system32"})",
                "profile.json: field 'system_folder' must be an absolute path"},
        Refusal{R"({"tick_offset_ms": 4294967296})",
                "profile.json: field 'tick_offset_ms' must be at most 4294967295"},
        Refusal{R"({"missing_exports": {"user32.dll": "RegisterDeviceNotificationA"}})",
                "profile.json: field 'missing_exports.user32.dll' must be a list"},
        Refusal{R"({"missing_exports": {"user32.dll": [7]}})",
                "profile.json: field 'missing_exports.user32.dll[0]' must be a string"},
        Refusal{R"({"hid_devices": {}})", "profile.json: field 'hid_devices' must be a list"},
        Refusal{R"({"hid_devices": [{"vendor_id": 1}]})",
                "profile.json: missing field 'hid_devices[0].product_id'"},
        Refusal{R"({"hid_devices": [{"vendor_id": 65536, "product_id": 1}]})",
                "profile.json: field 'hid_devices[0].vendor_id' must be at most 65535"},
        Refusal{
            R"({"hid_devices": [{"vendor_id": 1, "product_id": 1, "link_collections": [{"parent": 1}]}]})",
            "profile.json: field 'hid_devices[0].link_collections[0].parent' names no collection"},
        Refusal{
            R"({"hid_devices": [{"vendor_id": 1, "product_id": 1, "link_collections": [{"usage": 1, "kind": 2}]}]})",
            "profile.json: unknown field 'hid_devices[0].link_collections[0].kind'"},
        Refusal{R"({"hid_backend": {"kind": "usb"}})",
                "profile.json: field 'hid_backend.kind' must be \"virtual\" or \"hidraw\""},
        Refusal{R"({"hid_backend": {"kind": "hidraw", "dev_root": "dev"}})",
                "profile.json: field 'hid_backend.dev_root' must be an absolute path"},
        Refusal{
            R"({"hid_backend": {"uevents": "kernel"}})",
            "profile.json: field 'hid_backend.uevents' must be \"netlink\" or an absolute path"},
        Refusal{R"({"hid_backend": {"sysfs_root": 1}})",
                "profile.json: field 'hid_backend.sysfs_root' must be a string"},
        Refusal{R"({"hid_backend": {"root": "/"}})",
                "profile.json: unknown field 'hid_backend.root'"},
        Refusal{R"({"sound": {"backend": "alsa"}})",
                "profile.json: field 'sound.backend' must be \"profile\" or \"pulse\""},
        Refusal{R"({"sound": {"backend": "pulse", "server": "unix:/a\nb"}})",
                "profile.json: field 'sound.server' must hold no control characters"},
        Refusal{R"({"sound": {"devices": [{"playback": {}}]}})",
                "profile.json: missing field 'sound.devices[0].name'"},
        Refusal{R"({"sound": {"devices": [{"name": "A"}]}})",
                "profile.json: field 'sound.devices[0].playback' or 'recording' must be given"},
        Refusal{R"({"sound": {"devices": [{"name": "A", "playback": {"channels": 9}}]}})",
                "profile.json: field 'sound.devices[0].playback.channels' must be 1 to 8"},
        Refusal{
            R"({"sound": {"devices": [{"name": "A", "recording": {"min_db": 6, "max_db": 6}}]}})",
            "profile.json: field 'sound.devices[0].recording.max_db' must be a number above "
            "min_db"},
        Refusal{
            R"({"sound": {"devices": [{"name": "A", "playback": {"level_db": [-1, -2, -3]}}]}})",
            "profile.json: field 'sound.devices[0].playback.level_db' must give one level or one "
            "per channel"},
        Refusal{R"({"sound": {"devices": [{"name": "A", "playback": {"level_db": 5}}]}})",
                "profile.json: field 'sound.devices[0].playback.level_db' must lie between min_db "
                "and max_db"},
        Refusal{R"({"sound": {"devices": [{"name": "A", "playback": {"state": "gone"}}]}})",
                "profile.json: field 'sound.devices[0].playback.state' must be one of active, "
                "disabled, notpresent, unplugged"},
        Refusal{R"({"sound": {"devices": [{"name": "A", "playback": {"default_for": ["all"]}}]}})",
                "profile.json: field 'sound.devices[0].playback.default_for[0]' must be one of "
                "console, multimedia, communications"},
        Refusal{
            R"({"sound": {"devices": [{"name": "A", "playback": {"default_for": ["console"]}}, {"name": "B", "playback": {"default_for": ["console"]}}]}})",
            "profile.json: field 'sound.devices[1].playback.default_for' claims a role another "
            "device has"},
        Refusal{
            R"({"sound": {"devices": [{"name": "A", "playback": {}, "mixer": [{"side": "recording"}]}]}})",
            "profile.json: field 'sound.devices[0].mixer[0].side' names a side the device does not "
            "have"},
        Refusal{
            R"({"sound": {"devices": [{"name": "A", "playback": {}, "mixer": [{"controls": [{"type": "mux"}]}]}]}})",
            "profile.json: field 'sound.devices[0].mixer[0].controls[0].type' needs a destination "
            "line with sources"},
        Refusal{
            R"({"sound": {"devices": [{"name": "A", "playback": {}, "mixer": [{"channels": 2, "controls": [{"type": "volume", "value": [1, 2, 3]}]}]}]}})",
            "profile.json: field 'sound.devices[0].mixer[0].controls[0].value' must give one value "
            "per channel and item"},
        Refusal{
            R"({"sound": {"devices": [{"name": "A", "playback": {}, "mixer": [{"controls": [{"type": "volume", "value": 65536}]}]}]}})",
            "profile.json: field 'sound.devices[0].mixer[0].controls[0].value' must be at most "
            "65535"},
        Refusal{
            R"({"sound": {"devices": [{"name": "A", "playback": {}, "mixer": [{"sources": [{"name": "Wave", "colour": 1}]}]}]}})",
            "profile.json: unknown field 'sound.devices[0].mixer[0].sources[0].colour'"},
        Refusal{"[1, 2]", "profile.json: the profile must be a JSON object"},
        Refusal{"{\n  \"ansi_code_page\": 1252,\n  \"oem_code_page\" 437\n}",
                "profile.json: malformed JSON at line 3, column 21"},
        Refusal{"", "profile.json: malformed JSON at line 1, column 1"},
        Refusal{R"({"version": {"major": 1e400}})",
                "profile.json: field 'version.major' holds a number out of range"},
        Refusal{R"({"sound": {"devices": [{"volume": -1e400}]}})",
                "profile.json: field 'sound.devices[0].volume' holds a number out of range"},
        Refusal{R"({"tick_offset_ms": 99999999999999999999999})",
                "profile.json: field 'tick_offset_ms' must be an unsigned integer"}));

// Texts too deep or too large for the station to hold, refused before anything walks them.
TEST(Profile, LimitsOnNestingAndSize) {
  // The outer object counts as one level and each '[' adds one, so nested(3) is {"sound": [[]]}:
  // three levels.
  auto nested = [](size_t depth) {
    return R"({"sound": )" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
  };
  // The string alone is kMaxProfileBytes long, so the key and quotes around it push the text just
  // past the limit.
  std::string padded = R"({"system_folder": ")" + std::string(kMaxProfileBytes, 'x') + "\"}";
  struct Case {
    std::string name, text, message;  // message empty: not refused for its depth or size
  };
  // "one level deeper" is refused with 64 in its message, which ties that number to kMaxNesting.
  // The hundred-thousand case shows the depth is refused before any recursion could exhaust the
  // stack.
  const Case cases[] = {
      {"as deep as allowed", nested(kMaxNesting), ""},
      {"one level deeper", nested(kMaxNesting + 1),
       "profile.json: values nest deeper than 64 levels"},
      {"a hundred thousand deep", nested(100000),
       "profile.json: values nest deeper than 64 levels"},
      {"larger than the limit", padded, "profile.json: larger than 32 MiB"},
  };
  // SCOPED_TRACE labels any failure with the case name, since the cases share one loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      parse(c.text, "profile.json");
      // No case should get here: even within the limits, the sound value is an array, which parse
      // refuses in the catch below.
      EXPECT_EQ(c.message, "");
    } catch (const ProfileError& e) {
      // Within the limits the walk reaches the sections, which refuse the shape instead.
      if (c.message.empty())
        EXPECT_EQ(std::string(e.what()), "profile.json: field 'sound' must be an object");
      else
        EXPECT_EQ(e.what(), c.message);
    }
  }
}

// The first device carries both sides on one mixer, render destination first and then capture. It
// holds no default roles, while the second device holds all of them.
TEST(SoundProfile, TheBuiltInMachineHasTheHandsetsDeviceAndACard) {
  const Sound s = default_profile().sound;
  ASSERT_EQ(s.devices.size(), 2u);
  const proto::SoundDevice& usb = s.devices[0];
  EXPECT_NE(usb.name.find("USB"), std::string::npos);
  EXPECT_TRUE(usb.playback.present && usb.recording.present);
  ASSERT_EQ(usb.destinations.size(), 2u);  // speaker and microphone on one mixer
  EXPECT_EQ(usb.destinations[0].side, proto::kRender);
  EXPECT_EQ(usb.destinations[1].side, proto::kCapture);
  EXPECT_EQ(usb.playback.default_roles, 0);
  EXPECT_EQ(s.devices[1].playback.default_roles, proto::kAllRoles);
}

TEST(SoundProfile, AnExplicitMixerAndItsDefaults) {
  // The device is given only a recording side. Everything not given is filled in, and the result
  // is checked to survive a round trip.
  Profile p = parse(R"({"sound": {"devices": [{"name": "Phone", "recording": {"channels": 2,
      "level_db": 12, "mute": false, "default_for": ["communications"]},
      "mixer": [{"side": "recording", "name": "Capture", "channels": 2,
                 "controls": [{"type": "volume"}, {"type": "mux", "value": [0, 1]}],
                 "sources": [{"name": "Mic"}, {"name": "Line in"}]}]}]}})");
  ASSERT_EQ(p.sound.devices.size(), 1u);
  const proto::SoundDevice& d = p.sound.devices[0];
  EXPECT_FALSE(d.playback.present);
  // One level is spread over every channel: 12 with two channels gives {12, 12}.
  EXPECT_EQ(d.recording.level_db, (std::vector<double>{12, 12}));
  // "mute": false turns into has_mute 0.
  EXPECT_EQ(d.recording.has_mute, 0);
  // Each default_for name sets one bit; "communications" sets bit kCommunications.
  EXPECT_EQ(d.recording.default_roles, 1u << proto::kCommunications);
  const proto::SoundLine& line = d.destinations[0].line;
  // A volume control with no value gets 32768 for each of the line's two channels.
  EXPECT_EQ(line.controls[0].values, (std::vector<int32_t>{32768, 32768}));
  // The mux's item count comes from the two sources, and the mux is marked uniform and multiple.
  EXPECT_EQ(line.controls[1].items, 2u);
  EXPECT_TRUE(line.controls[1].uniform && line.controls[1].multiple);
  // A source given only a name gets that name as its short name too.
  EXPECT_EQ(d.destinations[0].sources[1].short_name, "Line in");
  EXPECT_EQ(parse(serialize(p)), p);
}

// Every key of a device set away from its default: a field the writer leaves out or
// writes under another key than the reader's comes back changed.
TEST(SoundProfile, EveryFieldAwayFromItsDefaultSurvivesTheFile) {
  // The device is built directly rather than parsed, so the test does not depend on the reader
  // filling anything in.
  proto::SoundDevice d;
  d.name = "Phone";
  d.caps_fail = 1;
  d.mixer_caps_fail = 1;
  // Both sides get the same settings apart from their description, and every flag and range is
  // moved off its default.
  for (uint8_t flow : {proto::kRender, proto::kCapture}) {
    proto::SoundSide& s = d.side(flow);
    s.present = 1;
    s.description = flow == proto::kRender ? "Earpiece" : "Mouthpiece";
    s.channels = 1;
    s.min_db = -60.5;
    s.max_db = 6;
    s.step_db = 0.25;
    s.has_volume = 0;
    s.has_mute = 0;
    s.state = proto::kStateUnplugged;
    s.level_db = {-3.5};
    s.muted = 1;
    s.name_fail = 1;
    s.mute_fail = 1;
  }
  d.playback.default_roles = 1u << proto::kCommunications;
  d.recording.default_roles = proto::kAllRoles;
  proto::SoundDestination dst;
  dst.side = proto::kCapture;
  dst.line.name = "Capture lines";
  dst.line.short_name = "Cap";
  dst.line.component_type = 7;
  dst.line.channels = 2;
  dst.line.controls_fail = 1;
  proto::SoundControl volume;
  volume.uniform = 1;
  volume.disabled = 1;
  volume.values = {1234};
  proto::SoundControl mux;
  mux.kind = proto::kMuxControl;
  mux.uniform = 1;
  mux.multiple = 1;
  mux.items = 2;
  mux.values = {0, 1};
  dst.line.controls = {volume, mux};
  for (const char* name : {"Mic", "Line in"}) {
    proto::SoundLine source;
    source.name = source.short_name = name;
    source.info_fail = 1;
    dst.sources.push_back(source);
  }
  d.destinations = {dst};
  // check_sound_device returns an empty string for an acceptable device. This makes sure any later
  // mismatch comes from the round trip, not from a refusal.
  ASSERT_EQ(check_sound_device(d), "");
  Profile p = default_profile();
  p.sound.devices = {d};

  // Only the sound section is compared, since that is what this test varies.
  EXPECT_EQ(parse(serialize(p)).sound, p.sound);
}

// The switches that make a device fail a query are written only when on: a file
// without them is written back as it was.
TEST(SoundProfile, FailureSwitchesAreWrittenOnlyWhenOn) {
  // The default profile has every failure switch off, so none of their keys may appear in its
  // text.
  Profile p = default_profile();
  const std::string plain = serialize(p);
  for (const char* key :
       {"name_fail", "mute_fail", "info_fail", "controls_fail", "mixer_caps_fail"})
    EXPECT_EQ(plain.find(key), std::string::npos) << key;
  // Two switches at different depths, a side and a source, are turned on.
  p.sound.devices[0].recording.mute_fail = 1;
  p.sound.devices[0].destinations[0].sources[0].info_fail = 1;
  const std::string faulty = serialize(p);
  // A switch that is on is written as the key with the value true.
  EXPECT_NE(faulty.find("\"mute_fail\": true"), std::string::npos) << faulty;
  EXPECT_NE(faulty.find("\"info_fail\": true"), std::string::npos);
  // name_fail is still off, so it stays out of the text even though other switches are on.
  EXPECT_EQ(faulty.find("name_fail"), std::string::npos);
  EXPECT_EQ(parse(faulty).sound, p.sound);
}

// A sound section without a devices key yields no devices, not the two built-in ones.
TEST(SoundProfile, NoSoundDevicesIsAMachineToo) {
  EXPECT_TRUE(parse(R"({"sound": {"devices": []}})").sound.devices.empty());
  EXPECT_TRUE(parse(R"({"sound": {}})").sound.devices.empty());
}

// Each test gets its own temporary directory.
class ProfileFile : public ::testing::Test {
 protected:
  // An empty path means the directory was not made, and the paths built from dir_ would point
  // elsewhere.
  void SetUp() override { ASSERT_FALSE(tmp_.path().empty()); }
  vz::test::TempDir tmp_;
  // A reference bound at construction; tmp_ is declared first so it exists before this binds to
  // its path.
  const std::string& dir_ = tmp_.path();
};

// ansi_code_page is changed to 1250 and a missing export is added, so load must read the saved
// values rather than fall back to defaults.
TEST_F(ProfileFile, SavedProfileLoadsBack) {
  Profile p = default_profile();
  p.ansi_code_page = 1250;
  p.missing_exports["hid.dll"] = {"HidP_GetCaps"};
  const std::string path = dir_ + "/profile.json";
  save(p, path);
  EXPECT_EQ(load(path), p);
}

// A misspelt key inside a device proves that load passes the path on as the message prefix, down
// to nested fields.
TEST_F(ProfileFile, RefusalNamesThePathGiven) {
  const std::string path = dir_ + "/bad.json";
  std::ofstream(path) << R"({"hid_devices": [{"vendor_id": 1, "product_id": 2, "usage_pag": 3}]})";
  try {
    load(path);
    FAIL();
  } catch (const ProfileError& e) {
    EXPECT_EQ(std::string(e.what()), path + ": unknown field 'hid_devices[0].usage_pag'");
  }
}

TEST_F(ProfileFile, AnOversizedFileIsRefusedByItsSize) {
  const std::string path = dir_ + "/huge.json";
  // The file is kMaxProfileBytes plus 10 bytes of value alone, well past the limit. load gives the
  // same "larger than 32 MiB" message that parse gives for text.
  std::ofstream(path) << "{\"sound\": \"" << std::string(kMaxProfileBytes + 10, 'a') << "\"}";
  try {
    load(path);
    FAIL();
  } catch (const ProfileError& e) {
    EXPECT_EQ(std::string(e.what()), path + ": larger than 32 MiB");
  }
}

// Only the exception type is checked here, not its message.
TEST_F(ProfileFile, MissingFileIsRefused) {
  const std::string path = dir_ + "/none.json";
  EXPECT_THROW(load(path), ProfileError);
}

// Module names match regardless of case, export names must match exactly, and a module not listed
// has no missing exports.
TEST(Profile, ExportMissingIgnoresModuleCaseButNotExportCase) {
  Profile p = default_profile();
  p.missing_exports["user32.dll"] = {"RegisterDeviceNotificationA"};
  EXPECT_TRUE(export_missing(p, "USER32.DLL", "RegisterDeviceNotificationA"));
  EXPECT_FALSE(export_missing(p, "user32.dll", "registerdevicenotificationa"));
  EXPECT_FALSE(export_missing(p, "kernel32.dll", "RegisterDeviceNotificationA"));
}

}  // namespace
}  // namespace vz::machine
