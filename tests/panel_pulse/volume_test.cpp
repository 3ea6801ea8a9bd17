// The panel over a PulseAudio server's devices: its volume and mute keys move the
// server's sink and source, and a change made with pactl moves the panel's bar without
// the panel writing it back.
#include <cstdlib>

#include "client/thread_queue.h"
#include "fixture.h"
#include "protocol/sound.h"
#include "protocol/sound_scale.h"
#include "station/pulse/pulse_scale.h"
#include "support/pulse_server.h"
#include "winreg.h"

namespace vz::panel_test {
namespace {

using namespace vz::panel;
namespace keys = vz::handset;
using station::pulse::db_from_volume;
using station::pulse::kMaxDb;
using station::pulse::kMinDb;
using station::pulse::volume_from_db;

vz::test::PulseServer* server = nullptr;

// The first raw volume pactl reads of a sink or source.
long RawVolume(const std::string& what, const std::string& name) {
  vz::test::CommandOutcome r = server->pactl("get-" + what + "-volume " + name);
  size_t at = r.out.find(": ", r.out.find(':') + 1);
  return at == std::string::npos ? -1 : std::atol(r.out.c_str() + at + 2);
}

bool Muted(const std::string& what, const std::string& name) {
  return server->pactl("get-" + what + "-mute " + name).out.find("yes") != std::string::npos;
}

// The server volume a mixer value of the panel stands for.
long VolumeOfMixer(int32_t value) {
  return volume_from_db(proto::db_from_mixer(value, kMinDb, kMaxDb));
}

class PanelPulseTest : public PanelTest {
 protected:
  static void SetUpTestSuite() {
    static vz::test::PulseServer pulse;
    server = &pulse;
    if (pulse.running() && pulse.add_handset_and_card())
      static vz::test::PrivateStation station(
          {"--sound", "pulse", "--sound-server", pulse.address()});
    PanelTest::SetUpTestSuite();
  }
  void SetUp() override {
    if (!server->running()) GTEST_SKIP() << server->why();
    UseWindows(5, 1);  // the mixer path
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\VEDEVI\\Dialpanel");
    PanelTest::SetUp();
  }
  // A key status from the bridge, handset present.
  void Key(uint8_t code) { Status(0x101, code); }
};

TEST_F(PanelPulseTest, VolumeAndMuteKeysMoveTheServersSinkAndSource) {
  Discover();
  Periodic(0x101);
  ASSERT_TRUE(form_->suiGroupBoxVol->Enabled());
  EXPECT_EQ(form_->FHandsetOutName, "USB Audio Device");
  // Loading brings the speaker into range, on the server too.
  const int32_t loaded = form_->suiTrackBarVolOut->Position();
  EXPECT_EQ(RawVolume("sink", "usb_handset_out"), VolumeOfMixer(loaded));

  Key(keys::kVolumeDown);
  Key(keys::kNoKey);
  const int32_t lowered = form_->suiTrackBarVolOut->Position();
  EXPECT_EQ(lowered, loaded - 4096);
  EXPECT_EQ(RawVolume("sink", "usb_handset_out"), VolumeOfMixer(lowered));

  const bool was_muted = Muted("source", "usb_handset_in");
  Key(keys::kMute);
  Key(keys::kNoKey);
  EXPECT_NE(Muted("source", "usb_handset_in"), was_muted);
}

TEST_F(PanelPulseTest, AChangeMadeWithPactlMovesTheBarAndIsNotWrittenBack) {
  Discover();
  Periodic(0x101);
  ASSERT_EQ(server->pactl("set-sink-volume usb_handset_out 50%").code, 0);
  const int32_t expected = proto::mixer_from_db(db_from_volume(PA_VOLUME_NORM / 2), kMinDb, kMaxDb);
  const DWORD start = GetTickCount();
  while (form_->suiTrackBarVolOut->Position() != expected && GetTickCount() - start < 5000)
    PumpFor(20);
  EXPECT_EQ(form_->suiTrackBarVolOut->Position(), expected);
  PumpFor(300);
  EXPECT_EQ(RawVolume("sink", "usb_handset_out"), long{PA_VOLUME_NORM / 2});
}

}  // namespace
}  // namespace vz::panel_test
