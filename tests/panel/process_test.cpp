// The real programs against the private station: dialbridge_ui.exe with and without its
// switches, a second start, and the link with a real dialbridge.exe and a handset.
#include "support/process.h"

#include <signal.h>
#include <sys/wait.h>

#include "fixture.h"

namespace vz::panel_test {
namespace {

using vz::test::Process;

constexpr const char* kPanel = "dialbridge_ui.exe";

HWND BridgeWindow() {
  return FindWindowA("TDialbridgeForm", "DialbridgeForm");
}

// The running panel's Form1, found the way a second start finds it.
HWND PanelForm() {
  HWND app = FindWindowA("TApplication", vz::panel::kAppTitle);
  return app ? static_cast<HWND>(GetPropA(app, vz::panel::kFormProperty)) : nullptr;
}

std::string Tray() {
  return vz::test::run_vzctl("tray").out;
}

class PanelProcess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { static vz::test::PrivateStation station; }

  void TearDown() override {
    // A bridge the panel started is not the panel's child once the panel is gone.
    if (HWND bridge = BridgeWindow()) {
      DWORD pid = 0;
      GetWindowThreadProcessId(bridge, &pid);
      if (pid) ::kill(static_cast<pid_t>(pid), SIGKILL);
      vz::test::eventually([&] { return !IsWindow(bridge); });
    }
    if (!handset_.empty()) vz::test::run_vzctl("hid remove " + handset_);
    vz::test::eventually([] { return PanelForm() == nullptr; });
  }

  // A handset the bridge recognises.
  void PlugHandset() {
    auto added = vz::test::run_vzctl(
        "hid add --vid 0x062A --pid 0x9001 --usage-page 0x0C --usage 0x01 --in 11 --out 21");
    ASSERT_EQ(added.code, 0) << added.out;
    handset_ = added.out.substr(0, added.out.find_first_of("\r\n"));
  }

  bool WaitForPanel() {
    return vz::test::eventually([] { return PanelForm() != nullptr; }, 8000);
  }

  std::string handset_;
};

TEST_F(PanelProcess, AFirstStartWithTheDestroySwitchEndsAtOnceWithoutTheBridge) {
  Process panel(kPanel, {"RudDestroyMode"}, false);
  EXPECT_EQ(panel.wait_exit(8000), 0);
  Sleep(300);
  EXPECT_EQ(BridgeWindow(), nullptr);
}

TEST_F(PanelProcess, TwoArgumentsStartNoBridgeAndCountAsNoSwitch) {
  Process panel(kPanel, {"RudSearchMode", "RudDestroyMode"}, false);
  ASSERT_TRUE(WaitForPanel());
  Sleep(3500);  // past the watchdog: no search mode, so it stays
  EXPECT_TRUE(panel.running());
  EXPECT_EQ(BridgeWindow(), nullptr);
}

TEST_F(PanelProcess, SearchModeWithoutABridgeEndsAfterTheWatchdog) {
  Process panel(kPanel, {"RudSearchMode"}, false);
  ASSERT_TRUE(WaitForPanel());
  EXPECT_EQ(panel.wait_exit(2000), -1) << "ended before the watchdog";
  EXPECT_EQ(panel.wait_exit(4000), 0);
}

TEST_F(PanelProcess, ASecondStartShowsTheRunningPanelOrEndsIt) {
  Process first(kPanel, {"x", "y"}, false);
  ASSERT_TRUE(WaitForPanel());
  const HWND form = PanelForm();
  EXPECT_FALSE(IsWindowVisible(form));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"RudSearchMode"},
        std::vector<std::string>{"a", "RudDestroyMode"}}) {
    ShowWindow(form, SW_HIDE);
    Process second(kPanel, args, false);
    EXPECT_EQ(second.wait_exit(8000), 0);
    EXPECT_TRUE(IsWindowVisible(form)) << args.size();
    EXPECT_TRUE(first.running());
  }
  EXPECT_EQ(BridgeWindow(), nullptr) << "a second start starts nothing";
  Process destroy(kPanel, {"RudDestroyMode"}, false);
  EXPECT_EQ(destroy.wait_exit(8000), 0);
  EXPECT_EQ(first.wait_exit(8000), 0);
}

TEST_F(PanelProcess, WithoutArgumentsItStartsTheBridgeAndShowsTheHandset) {
  PlugHandset();
  Process panel(kPanel, {}, false);
  ASSERT_TRUE(WaitForPanel());
  ASSERT_TRUE(vz::test::eventually([] { return BridgeWindow() != nullptr; }, 8000));
  EXPECT_TRUE(vz::test::eventually(
      [] { return Tray().find("ImageListTrayIcon[1]") != std::string::npos; }, 8000))
      << Tray();
}

TEST_F(PanelProcess, LinksToALaterBridgeAndLetsGoWhenItIsKilled) {
  PlugHandset();
  Process client("skypesim", {"--stay"}, true);
  Process panel(kPanel, {"x", "y"}, false);
  ASSERT_TRUE(WaitForPanel());
  const HWND skype_group = FindControl(PanelForm(), vz::panel::kIdGroupBoxSkype);
  ASSERT_NE(skype_group, nullptr);
  EXPECT_NE(Tray().find("ImageListTrayIcon[0]"), std::string::npos) << Tray();
  {
    Process bridge("dialbridge.exe", {}, false);
    EXPECT_TRUE(vz::test::eventually(
        [] { return Tray().find("ImageListTrayIcon[1]") != std::string::npos; }, 8000))
        << Tray();
    EXPECT_TRUE(vz::test::eventually([&] { return IsWindowEnabled(skype_group) != FALSE; }, 8000));
    // The panel asks the client for its devices through the bridge.
    EXPECT_TRUE(client.wait_for("<- GET AUDIO_OUT"));
  }  // killed
  const DWORD lost = GetTickCount();
  EXPECT_TRUE(vz::test::eventually(
      [] { return Tray().find("ImageListTrayIcon[0]") != std::string::npos; }, 8000))
      << Tray();
  EXPECT_GE(GetTickCount() - lost, 1500u) << "the watchdog waits about 3 seconds";
  EXPECT_FALSE(IsWindowEnabled(skype_group));
  EXPECT_TRUE(panel.running());
}

}  // namespace
}  // namespace vz::panel_test
