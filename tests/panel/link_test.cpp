// The panel's side of the bridge link at the handler level: announce, discovery, status
// messages, the watchdog, commands and replies, and the debounced device refresh.
#include "fixture.h"

namespace vz::panel_test {
namespace {

using namespace vz::panel;
using vz::bridge::kPeriodicStatus;

TEST_F(PanelTest, AnnouncesItselfAndAttachesToEveryDiscovery) {
  // The panel's start-up broadcast is already logged when the fixture's SetUp returns.
  EXPECT_EQ(bridge_->received(), Texts{"announce"});
  bridge_->clear();
  Discover();
  EXPECT_EQ(form_->FBridgeWnd, bridge_->hwnd());
  ASSERT_TRUE(vz::test::eventually([&] { return bridge_->received().size() >= 2; }));
  // FBridgeWnd is set inside the sent discovery, but attach and mute reach the bridge's thread
  // later, hence the wait.
  EXPECT_EQ(bridge_->received(), (Texts{"attach", "mute 0"}));
  // The same bridge again: attached from the old handle and from the new.
  bridge_->clear();
  Discover();
  ASSERT_TRUE(vz::test::eventually([&] { return bridge_->received().size() >= 3; }));
  EXPECT_EQ(bridge_->received(), (Texts{"attach", "attach", "mute 0"}));
}

TEST_F(PanelTest, PeriodicStatusSwitchesTheGroupsTheButtonAndTheTray) {
  Discover();
  // The attach's own mute word first, so that it is not counted as a row's.
  ASSERT_TRUE(vz::test::eventually([&] { return !bridge_->received("mute").empty(); }));
  struct Row {
    uint32_t word;
    bool skype_group;
    int tray;
  };
  // Bit 0x100 gives tray image 1 and bit 0x001 enables the Skype group: 0x101 gives both, 0x000
  // neither.
  const Row rows[] = {{0x101, true, 1}, {0x100, false, 1}, {0x001, true, 0}, {0x000, false, 0}};
  for (const Row& r : rows) {
    bridge_->clear();
    Periodic(r.word);
    EXPECT_EQ(form_->FStatusWord, r.word);
    EXPECT_EQ(form_->suiGroupBoxSkype->Enabled(), r.skype_group) << std::hex << r.word;
    EXPECT_EQ(TrayImage(), r.tray) << std::hex << r.word;
    // Without the handset's devices the button stays off.
    EXPECT_FALSE(form_->suiButtonDefault->Enabled());
    ASSERT_TRUE(vz::test::eventually([&] { return !bridge_->received("mute").empty(); }));
    // Each periodic status gives exactly one mute word, 0 here.
    EXPECT_EQ(bridge_->received("mute"), Texts{"mute 0"});
  }
}

TEST_F(PanelTest, TheWatchdogForgetsTheBridgeAndItsNextStatusLinksAgain) {
  Discover();
  Periodic(0x101);
  ASSERT_TRUE(form_->suiGroupBoxSkype->Enabled());
  // The watchdog handler is called directly rather than waiting for the timer.
  form_->TimerDrvCheckTimer(form_);
  EXPECT_EQ(form_->FBridgeWnd, nullptr);
  EXPECT_FALSE(form_->TimerDrvCheck->Enabled());
  EXPECT_FALSE(form_->suiGroupBoxSkype->Enabled());
  EXPECT_FALSE(form_->suiGroupBoxVol->Enabled());
  EXPECT_FALSE(form_->suiButtonDefault->Enabled());
  EXPECT_EQ(TrayImage(), 0);
  EXPECT_FALSE(app_->Terminated()) << "only a search-mode panel ends here";

  bridge_->clear();
  form_->SendBridgeCommand("GET AUDIO_OUT");  // no bridge: dropped
  PumpFor(100);
  EXPECT_TRUE(bridge_->received().empty());

  Periodic(0x101);
  EXPECT_EQ(form_->FBridgeWnd, bridge_->hwnd());
  EXPECT_TRUE(form_->TimerDrvCheck->Enabled());
  EXPECT_TRUE(form_->suiGroupBoxSkype->Enabled());
  EXPECT_EQ(TrayImage(), 1);
  EXPECT_TRUE(vz::test::eventually([&] { return !bridge_->received("mute").empty(); }));
  // The status message alone relinks the panel to its sender.
  EXPECT_TRUE(bridge_->received("attach").empty()) << "no discovery was needed";
}

TEST_F(PanelTest, ASearchModePanelEndsWhenTheWatchdogExpires) {
  form_->FSearchMode = true;
  form_->TimerDrvCheckTimer(form_);
  EXPECT_TRUE(app_->Terminated());
}

TEST_F(PanelTest, KeyStatusActsOnlyWithAHandsetAndDropsTheKeyModeBit) {
  Discover();
  Status(0x001, vz::handset::kVolumeUp);
  EXPECT_EQ(form_->FStatusValue, vz::handset::kVolumeUp);
  EXPECT_EQ(form_->FCurKey, 0) << "no handset present: only stored";
  // Word 0x100 counts as a handset present. The key mode bit is removed from the stored value and
  // the key acts.
  Status(0x100, 0x06000000u | vz::bridge::kKeyModeBit | vz::handset::kVolumeUp);
  EXPECT_EQ(form_->FStatusValue, 0x06000000u | vz::handset::kVolumeUp);
  EXPECT_EQ(form_->FCurKey, vz::handset::kVolumeUp);
  EXPECT_TRUE(form_->TimerKeyRepeat->Enabled());
  // A zero value clears the current key and stops the repeat timer.
  Status(0x100, 0);
  EXPECT_EQ(form_->FCurKey, 0);
  EXPECT_FALSE(form_->TimerKeyRepeat->Enabled());
}

TEST_F(PanelTest, CommandsGoToTheBridgeAsBangPrefixedBlocks) {
  Discover();
  bridge_->clear();
  // The empty command sends nothing; only the second arrives, with "!" prepended.
  form_->SendBridgeCommand("");
  form_->SendBridgeCommand("SET AUDIO_OUT USB Audio Device");
  EXPECT_EQ(bridge_->received("text"), Texts{"text !SET AUDIO_OUT USB Audio Device"});
  EXPECT_TRUE(bridge_->received("<bad block>").empty());
}

TEST_F(PanelTest, RepliesAreTakenOnlyFromTheBridgeAndOnlyWithAKnownPrefix) {
  FakeBridge stranger;
  Discover();
  struct Row {
    const char* text;
    HWND sender;
    LRESULT result;
  };
  // "AUDIO_OUTX" is refused, so the prefix must be a whole word. Lower case fails, so matching is
  // case-sensitive, and a leading "#5 " still passes. The right text from another window is
  // refused too.
  const Row rows[] = {
      {"AUDIO_OUT USB Audio Device", bridge_->hwnd(), 1},
      {"#5 AUDIO_IN ", bridge_->hwnd(), 1},
      {"RINGER x", bridge_->hwnd(), 1},
      {"AUDIO_OUTX", bridge_->hwnd(), 0},
      {"audio_out lower case", bridge_->hwnd(), 0},
      {"AUDIO_OUT from someone else", stranger.hwnd(), 0},
  };
  for (const Row& r : rows) EXPECT_EQ(ReplyFromBridge(r.text, r.sender), r.result) << r.text;
  // An empty block is not a reply either.
  COPYDATASTRUCT empty{};
  LRESULT result = -1;
  FromOtherThread([&] {
    result = SendMessageA(panel(), WM_COPYDATA, reinterpret_cast<WPARAM>(bridge_->hwnd()),
                          reinterpret_cast<LPARAM>(&empty));
  });
  EXPECT_EQ(result, 0);
}

TEST_F(PanelTest, ABurstOfDeviceChangesGivesOneRefreshASecondAfterTheLast) {
  Discover();
  bridge_->clear();
  const UINT change = RegisterWindowMessageA("winmm_devicechange");
  for (int i = 0; i < 3; ++i) {
    // The sends land at about 0, 400 and 800 ms. The check after 800 more ms (about 1600) sees
    // nothing; after 700 more (about 2300, 1500 ms past the last), exactly one refresh has run.
    if (i) PumpFor(400);
    // A broadcast SendMessageA waits for every top-level window, the panel's included, so it comes
    // from another thread.
    FromOtherThread([&] { SendMessageA(HWND_BROADCAST, change, 0, 0); });
  }
  PumpFor(800);
  EXPECT_TRUE(bridge_->received("text").empty()) << "refreshed before the burst settled";
  PumpFor(700);
  // One refresh: the lists are refilled (Out, In, Ring queries), then In, Out, Ring.
  EXPECT_EQ(bridge_->received("text"),
            (Texts{"text !GET AUDIO_OUT", "text !GET AUDIO_IN", "text !GET RINGER",
                   "text !GET AUDIO_IN", "text !GET AUDIO_OUT", "text !GET RINGER"}));
  // The debounce timer stops after its single run.
  EXPECT_FALSE(form_->TimerDevChg->Enabled());
}

}  // namespace
}  // namespace vz::panel_test
