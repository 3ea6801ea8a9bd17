// A station started with --sound pulse against a private pulseaudio: the server's sinks
// and sources in the model, writes from the station reaching the server, the server's
// changes (made with pactl) reaching listeners in another process, devices plugged and
// pulled, and the server going away and coming back.
#include "support/station.h"

#include <gtest/gtest.h>
#include <pulse/volume.h>

#include <cstdlib>
#include <memory>

#include "client/thread_queue.h"
#include "protocol/sound.h"
#include "station/pulse/pulse_scale.h"
#include "support/command.h"
#include "support/process.h"
#include "support/pulse_server.h"
#include "support/temp_dir.h"

namespace vz::test {
namespace {

using station::pulse::db_from_volume;
using station::pulse::volume_from_db;

template <typename Req>
uint32_t ask(const Req& req, typename Req::Reply& rep) {
  auto* q = client::ThreadQueue::current();
  return q ? q->call(req, rep) : 21;  // ERROR_NOT_READY
}

proto::SoundModel model() {
  proto::SoundModel m;
  ask(proto::SoundList{}, m);
  return m;
}

// The plugged-in device of that name, or null.
const proto::SoundDevice* named(const proto::SoundModel& m, const std::string& name) {
  for (const proto::SoundDevice& d : m.devices)
    if (d.name == name && !d.removed) return &d;
  return nullptr;
}

uint32_t id_of(const std::string& name) {
  proto::SoundModel m = model();
  const proto::SoundDevice* d = named(m, name);
  return d ? d->id : 0;
}

// The first volume of a sink or source as pactl reads it, raw.
long raw_volume(const PulseServer& server, const std::string& what, const std::string& name) {
  CommandOutcome r = server.pactl("get-" + what + "-volume " + name);
  // "Volume: front-left: 32768 /  50% / -18.06 dB,   front-right: ..."
  size_t at = r.out.find(": ", r.out.find(':') + 1);
  return at == std::string::npos ? -1 : std::atol(r.out.c_str() + at + 2);
}

// One server and one station for the whole program: the station stays while the server
// goes and comes back.
struct Setup {
  PulseServer server;
  std::unique_ptr<PrivateStation> station;
  bool devices = false;
  Setup() {
    if (!server.running()) return;
    devices = server.add_handset_and_card();
    station = std::make_unique<PrivateStation>(
        std::vector<std::string>{"--sound", "pulse", "--sound-server", server.address()});
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

class PulseStation : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!setup().server.running()) GTEST_SKIP() << setup().server.why();
    ASSERT_TRUE(setup().devices);
    ASSERT_TRUE(eventually([] { return id_of("USB Audio Device") != 0; }));
  }
  PulseServer& server() { return setup().server; }
};

TEST_F(PulseStation, SinksAndSourcesAreDevicesInTheModel) {
  proto::SoundModel m = model();
  const proto::SoundDevice* usb = named(m, "USB Audio Device");
  const proto::SoundDevice* card = named(m, "Built-in Audio");
  ASSERT_TRUE(usb && card);
  EXPECT_TRUE(usb->playback.present && usb->recording.present);  // one bus path
  EXPECT_EQ(usb->playback.channels, 2u);
  EXPECT_EQ(usb->recording.channels, 1u);
  EXPECT_EQ(usb->playback.max_db, 0.0);
  // The server's defaults are the station's, in every role.
  EXPECT_EQ(card->playback.default_roles, proto::kAllRoles);
  EXPECT_EQ(card->recording.default_roles, proto::kAllRoles);
  // The null sinks' monitor sources are no devices.
  size_t live = 0;
  for (const proto::SoundDevice& d : m.devices) live += !d.removed;
  EXPECT_EQ(live, 2u);
}

TEST_F(PulseStation, WritesFromTheStationReachTheServer) {
  const uint32_t usb = id_of("USB Audio Device");
  const uint32_t card = id_of("Built-in Audio");
  proto::Empty e;

  ASSERT_EQ(ask(proto::SoundSetLevel{usb, proto::kRender, proto::kAllChannels, -12.0, {}}, e), 0u);
  EXPECT_EQ(raw_volume(server(), "sink", "usb_handset_out"), long{volume_from_db(-12.0)});
  ASSERT_EQ(ask(proto::SoundSetLevel{usb, proto::kCapture, proto::kAllChannels, -30.0, {}}, e), 0u);
  EXPECT_EQ(raw_volume(server(), "source", "usb_handset_in"), long{volume_from_db(-30.0)});
  // The level written reads back as written, not as the server's rounding of it.
  EXPECT_EQ(model().devices.empty() ? 0 : named(model(), "USB Audio Device")->playback.level_db[0],
            -12.0);

  ASSERT_EQ(ask(proto::SoundSetMute{usb, proto::kRender, 1, {}}, e), 0u);
  EXPECT_NE(server().pactl("get-sink-mute usb_handset_out").out.find("yes"), std::string::npos);
  ASSERT_EQ(ask(proto::SoundSetMute{usb, proto::kRender, 0, {}}, e), 0u);
  EXPECT_NE(server().pactl("get-sink-mute usb_handset_out").out.find("no"), std::string::npos);

  // Through the mixer view: the bound volume control at its top is 100%.
  proto::SoundDevice d = *named(model(), "USB Audio Device");
  const proto::SoundControl& volume = d.destinations[0].line.controls[0];
  ASSERT_TRUE(volume.bound);
  ASSERT_EQ(ask(proto::MixerSetValues{usb, volume.id,
                                      std::vector<int32_t>(volume.values.size(), 65535), 0},
                e),
            0u);
  EXPECT_EQ(raw_volume(server(), "sink", "usb_handset_out"), long{PA_VOLUME_NORM});

  // The default, both ways, and back.
  ASSERT_EQ(ask(proto::SoundSetDefault{usb, proto::kRender, proto::kAllRoles}, e), 0u);
  EXPECT_EQ(first_line(server().pactl("get-default-sink").out), "usb_handset_out");
  ASSERT_EQ(ask(proto::SoundSetDefault{usb, proto::kCapture, proto::kAllRoles}, e), 0u);
  EXPECT_EQ(first_line(server().pactl("get-default-source").out), "usb_handset_in");
  ASSERT_EQ(ask(proto::SoundSetDefault{card, proto::kRender, proto::kAllRoles}, e), 0u);
  ASSERT_EQ(ask(proto::SoundSetDefault{card, proto::kCapture, proto::kAllRoles}, e), 0u);
  EXPECT_EQ(first_line(server().pactl("get-default-sink").out), "builtin_out");
}

// A change another client makes reaches a listener in another process, once.
TEST_F(PulseStation, ServerChangesReachListenersInOtherProcesses) {
  const uint32_t usb = id_of("USB Audio Device");
  struct Case {
    std::string pactl;
    std::string line;  // what vzctl sound watch prints
  };
  const std::string id = std::to_string(usb);
  const Case cases[] = {
      {"set-sink-volume usb_handset_out 50%", "level " + id + " playback"},
      {"set-sink-mute usb_handset_out 1", "mute " + id + " playback on"},
      {"set-source-volume usb_handset_in 25%", "level " + id + " recording"},
      {"set-source-mute usb_handset_in 1", "mute " + id + " recording on"},
      {"set-default-sink usb_handset_out", "default playback"},
  };
  for (const Case& c : cases) {
    Process watch("vzctl", {"sound", "watch", "--count", "1"}, true, true);
    ASSERT_TRUE(watch.wait_for("watching the sound devices")) << c.pactl;
    ASSERT_EQ(server().pactl(c.pactl).code, 0) << c.pactl;
    ASSERT_EQ(watch.wait_exit(5000), 0) << c.pactl;
    // Its output may still be on the way to the reader.
    eventually([&] { return watch.lines().size() >= 2; }, 2000);
    std::vector<std::string> lines = watch.lines();
    ASSERT_EQ(lines.size(), 2u) << c.pactl;
    EXPECT_EQ(lines[1].rfind(c.line, 0), 0u) << lines[1];
  }
  proto::SoundDevice d = *named(model(), "USB Audio Device");
  EXPECT_DOUBLE_EQ(d.playback.level_db[0], db_from_volume(PA_VOLUME_NORM / 2));
  EXPECT_TRUE(d.playback.muted && d.recording.muted);
  server().pactl("set-sink-mute usb_handset_out 0");
  server().pactl("set-source-mute usb_handset_in 0");
  server().pactl("set-default-sink builtin_out");
}

TEST_F(PulseStation, SinksPluggedAndPulledComeAndGo) {
  const int module = server().add_sink("usb_headset2", "USB Headset", "usb-9", 32);
  ASSERT_GE(module, 0);
  ASSERT_TRUE(eventually([] { return id_of("USB Headset") != 0; }));
  const uint32_t id = id_of("USB Headset");
  proto::SoundDevice d = *named(model(), "USB Headset");
  EXPECT_EQ(d.playback.channels, 8u);  // 32 on the server
  EXPECT_FALSE(d.recording.present);

  // A level written to the eighth channel reaches every server channel from there on.
  proto::Empty e;
  ASSERT_EQ(ask(proto::SoundSetLevel{id, proto::kRender, 7, -6.0, {}}, e), 0u);
  std::string out = server().pactl("get-sink-volume usb_headset2").out;
  size_t count = 0;
  for (size_t at = out.find("-6.00 dB"); at != std::string::npos; at = out.find("-6.00 dB", at + 1))
    ++count;
  EXPECT_EQ(count, 25u) << out;

  Process watch("vzctl", {"sound", "watch", "--count", "1"}, true, true);
  ASSERT_TRUE(watch.wait_for("watching the sound devices"));
  ASSERT_EQ(server().pactl("unload-module " + std::to_string(module)).code, 0);
  ASSERT_EQ(watch.wait_exit(5000), 0);
  eventually([&] { return watch.lines().size() >= 2; }, 2000);
  EXPECT_EQ(watch.lines().back(), "state " + std::to_string(id) + " playback notpresent");
  EXPECT_EQ(id_of("USB Headset"), 0u);
}

// Last: the server goes away and comes back.
TEST_F(PulseStation, ServerThatDiesTakesItsDevicesAndBringsThemBack) {
  const uint32_t usb = id_of("USB Audio Device");
  server().stop();
  ASSERT_TRUE(eventually([] { return id_of("USB Audio Device") == 0; }));
  EXPECT_EQ(id_of("Built-in Audio"), 0u);
  // A write to a device that has gone fails, as Windows fails one to an unplugged device.
  proto::Empty e;
  EXPECT_NE(ask(proto::SoundSetLevel{usb, proto::kRender, proto::kAllChannels, -3.0, {}}, e), 0u);

  ASSERT_TRUE(server().start());
  ASSERT_TRUE(server().add_handset_and_card());
  // The station tries again within its back-off (0.5 s, then 1, 2, ...).
  ASSERT_TRUE(eventually([] { return id_of("USB Audio Device") != 0; }, 15000));
  EXPECT_EQ(id_of("USB Audio Device"), usb);  // under the id it had
}

TEST(PulseStationStart, NoServerIsOneLineAndAFailure) {
  TempDir dir;
  ToolRun r =
      run_tool("vz-station --dir " + shell_quote(dir.path() + "/station") +
               " --sound pulse --sound-server " + shell_quote("unix:" + dir.path() + "/nothing"));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_NE(r.err.find("cannot take sound devices from the PulseAudio server"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Connection refused"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vz::test
