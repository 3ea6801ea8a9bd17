// The volume group over the station's mixer: a held key that ends with the handset or
// the link, and a change another program makes to the speaker's Wave source line.
#include <functional>

#include "commctrl.h"
#include "station_fixture.h"
#include "support/station.h"

namespace vz::panel_test {
namespace {

using namespace vz::panel;
namespace keys = vz::handset;

// Volume up held, then the handset or the link goes; when it comes back with no key
// down, the speaker's level stays where the key left it.
TEST_F(PanelStationTest, AHeldVolumeKeyEndsWithTheHandsetOrTheLink) {
  struct Case {
    const char* what;
    std::function<void()> loss;
  } cases[] = {
      {"the handset is pulled", [this] { Periodic(0x001); }},
      {"its release comes without the handset", [this] { Status(0x001, keys::kNoKey); }},
      {"the link is lost", [this] { form_->TimerDrvCheckTimer(form_); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StopPanel();
    StartPanel();
    Linked();
    const int32_t held = form_->suiTrackBarVolOut->Position() + 4096;
    Key(keys::kVolumeUp);
    EXPECT_EQ(Values(kSpeakerVolume).at(0), held);
    c.loss();
    EXPECT_FALSE(form_->TimerKeyRepeat->Enabled());
    Periodic(0x101);  // back, no key down
    EXPECT_TRUE(form_->suiGroupBoxVol->Enabled());
    PumpFor(700);
    EXPECT_EQ(Values(kSpeakerVolume).at(0), held);
    // The next level set by hand starts from there.
    SendMessageA(form_->suiTrackBarVolOut->Handle(), TBM_SETPOSNOTIFY, TRUE, 8192);
    Pump();
    EXPECT_EQ(Values(kSpeakerVolume).at(0), 8192);
  }
}

// A change made in another process to either of the speaker's lines sticks, and the
// other line and the bar follow it.
TEST_F(PanelStationTest, AChangeToEitherSpeakerLineMadeElsewhereSticks) {
  struct Case {
    const char* what;
    uint32_t changed, other;
    int32_t value;
  } cases[] = {{"the Wave source", kWaveVolume, kSpeakerVolume, 20000},
               {"the speaker line", kSpeakerVolume, kWaveVolume, 12000}};
  Linked();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto set =
        vz::test::run_vzctl("sound set " + std::to_string(handset_) + " --control " +
                            std::to_string(c.changed) + " --value " + std::to_string(c.value));
    ASSERT_EQ(set.code, 0) << set.out;
    const DWORD start = GetTickCount();
    while (Values(c.other).at(0) != c.value && GetTickCount() - start < 5000) PumpFor(20);
    PumpFor(100);
    EXPECT_EQ(Values(c.changed).at(0), c.value) << "the change sticks";
    EXPECT_EQ(Values(c.other).at(0), c.value) << "the other line follows";
    EXPECT_EQ(form_->suiTrackBarVolOut->Position(), c.value);
  }
}

}  // namespace
}  // namespace vz::panel_test
