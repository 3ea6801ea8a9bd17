// vzctl sound against the private station: the handset's device in both views, devices
// plugged in and changed through either view, and the watch that prints each change.
#include <nlohmann/json.hpp>
#include <string>

#include "sound_fixture.h"
#include "support/process.h"

namespace vz::test {
namespace {

// Adds nothing to SoundTest; it only gives these tests their own suite name.
class VzctlSound : public SoundTest {};

// Plain substring test; an empty part always counts as found, since find of an empty string
// returns 0.
bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Whether a line the process printed holds part, waiting a while for one.
bool printed(Process& p, const std::string& part) {
  // Every try rescans all the lines printed so far, so a match on any line counts, not only on the
  // newest one.
  return eventually([&] {
    for (const std::string& line : p.lines())
      if (has(line, part)) return true;
    return false;
  });
}

TEST_F(VzctlSound, ListShowsTheHandsetsDeviceInBothViews) {
  CommandOutcome r = run_vzctl("sound list");
  ASSERT_EQ(r.code, 0);
  // The four lines must appear as one block, so their order (wave out, wave in, mixer) and the
  // two-space indent are checked too; on failure the whole output is printed.
  EXPECT_TRUE(has(r.out,
                  "device 1 \"USB Audio Device\"\n  wave out 0 \"USB Audio Device\"\n"
                  "  wave in 0 \"USB Audio Device\"\n  mixer 0 \"USB Audio Device\"\n"))
      << r.out;
  // The render endpoint is checked with its id; the capture line is matched only up to its name,
  // so whatever follows is not checked.
  EXPECT_TRUE(has(r.out, "  endpoint render \"Speakers (USB Audio Device)\" id={0.0.0.00000000}"));
  EXPECT_TRUE(has(r.out, "  endpoint capture \"Microphone (USB Audio Device)\""));

  r = run_vzctl("sound list --json");
  ASSERT_EQ(r.code, 0);
  // parse throws on output that is not JSON, so such output fails the test with an exception, not
  // an assertion.
  auto j = nlohmann::json::parse(r.out);
  // In JSON the handset is at index 0 of devices, while the text shows it as device 1: the
  // position in the array is not the device number.
  const auto& usb = j["devices"][0];
  EXPECT_EQ(usb["wave_out"], 0);
  EXPECT_EQ(usb["mixer"], 0);
  EXPECT_EQ(usb["endpoints"][0]["name"], "Speakers (USB Audio Device)");
  EXPECT_EQ(usb["destinations"][0]["controls"][0]["bound"], true);
}

TEST_F(VzctlSound, SetsThroughEitherViewAndWatches) {
  CommandOutcome added = run_vzctl("sound add 'USB Headset'");
  ASSERT_EQ(added.code, 0);
  // The add prints the new id; stoul reads the leading digits and stops at the newline, and throws
  // if the output does not start with a number.
  uint32_t id = static_cast<uint32_t>(std::stoul(added.out));
  // The watch ends by itself after four changes, one per command below; waiting for its first line
  // means none of those changes is made before it listens.
  Process watch("vzctl", {"sound", "watch", "--count", "4"}, true, true);
  ASSERT_TRUE(watch.wait_for("watching the sound devices"));

  const std::string dev = std::to_string(id);
  // A level of -20 shows in the watch as -20.00 for each of the two channels.
  EXPECT_EQ(run_vzctl("sound set " + dev + " playback --level -20").code, 0);
  EXPECT_EQ(run_vzctl("sound set " + dev + " recording --mixer-mute on").code, 0);
  EXPECT_EQ(run_vzctl("sound default " + dev + " playback --role console").code, 0);
  // Removal shows as the playback state turning notpresent, the fourth change, after which the
  // watch must exit with 0 within 5000 ms.
  EXPECT_EQ(run_vzctl("sound remove " + dev).code, 0);
  ASSERT_EQ(watch.wait_exit(5000), 0);
  // Exact equality: the banner plus one line per command, in order, with no extra lines.
  EXPECT_EQ(watch.lines(), (std::vector<std::string>{
                               "watching the sound devices",
                               "level " + dev + " playback -20.00,-20.00",
                               "mute " + dev + " recording on",
                               "default playback console " + dev,
                               "state " + dev + " playback notpresent",
                           }));
}

// Unplugged, renamed and plugged back: the list says so, the log and a monitor tell.
TEST_F(VzctlSound, UnpluggingAndRenamingShowInTheListTheLogAndTheMonitor) {
  Process monitor("vzctl", {"monitor", "--kind", "sound"}, true);
  // The monitor is ready only once the log tells it attached, so the changes below are not missed.
  ASSERT_TRUE(eventually([] { return has(run_vzctl("log").out, "monitor attached"); }));
  CommandOutcome added = run_vzctl("sound add 'Desk Phone'");
  ASSERT_EQ(added.code, 0);
  const std::string dev = std::to_string(std::stoul(added.out));
  EXPECT_EQ(run_vzctl("sound set " + dev + " playback --mute on").code, 0);
  EXPECT_EQ(run_vzctl("sound remove " + dev).code, 0);
  CommandOutcome list = run_vzctl("sound list");
  // A removed device stays listed, marked unplugged, with its endpoints still shown.
  EXPECT_TRUE(has(list.out, "device " + dev + " \"Desk Phone\" unplugged\n  endpoint render "))
      << list.out;
  EXPECT_TRUE(has(list.out, "state=notpresent")) << list.out;
  // A device that is unplugged cannot be renamed; that exits with 1.
  EXPECT_EQ(run_vzctl("sound rename " + dev + " 'Desk Phone 2'").code, 1) << "unplugged";
  // Adding the same name again brings back the same id, not a new one.
  EXPECT_EQ(run_vzctl("sound add 'Desk Phone'").out, dev + "\n");
  EXPECT_EQ(run_vzctl("sound rename " + dev + " 'Desk Phone 2'").code, 0);
  EXPECT_TRUE(has(run_vzctl("sound list").out, "  wave out "));

  const std::string words = "sound device " + dev + " ";
  for (const std::string& line :
       {words + "\"Desk Phone\" plugged in", words + "\"Desk Phone\": playback muted",
        words + "\"Desk Phone\" unplugged", words + "\"Desk Phone\": playback state notpresent",
        words + "\"Desk Phone 2\" renamed from \"Desk Phone\""})
    EXPECT_TRUE(eventually([&] { return has(run_vzctl("log").out, line); })) << line;
  for (const char* event : {" sound plugged by vzctl", " sound mute by vzctl",
                            " sound unplugged by vzctl", " sound renamed by vzctl"})
    EXPECT_TRUE(printed(monitor, event)) << event;
  EXPECT_TRUE(printed(monitor, "device=" + dev + " \"Desk Phone\" playback muted"));
}

// Usage errors exit with 2 and an unknown device with 1; run_tool gives stderr apart from stdout,
// so the reason is looked for there.
TEST_F(VzctlSound, BadCommandsSayWhy) {
  struct Case {
    const char* args;
    int code;
    const char* says;
  } cases[] = {
      {"sound set 1 sideways --level 1", 2, "not a side"},
      {"sound set 999 playback --level 1", 1, "sound device 999"},
      {"sound set 1 playback", 2, "needs --level"},
      {"sound add", 2, "needs a NAME"},
      {"sound add --spec '{\"name\": \"x\", \"playback\": {\"channels\": 9}}'", 2,
       "field 'device.playback.channels' must be 1 to 8"},
      {"sound state 1 playback gone", 2, "not a state"},
  };
  for (const Case& c : cases) {
    ToolRun r = run_tool(std::string("vzctl ") + c.args);
    EXPECT_EQ(r.code, c.code) << c.args;
    EXPECT_TRUE(has(r.err, c.says)) << c.args << ": " << r.err;
  }
}

}  // namespace
}  // namespace vz::test
