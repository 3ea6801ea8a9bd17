// The real programs against the private station: dialbridge_ui.exe with and without its
// switches, a second start, and the link with a real dialbridge.exe and a handset.
#include "support/process.h"

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <tuple>
#include <utility>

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
  // Timed from the start, which comes before the watchdog's: on a busy machine the form
  // can appear well after the watchdog began.
  const DWORD start = GetTickCount();
  Process panel(kPanel, {"RudSearchMode"}, false);
  ASSERT_TRUE(WaitForPanel());
  EXPECT_EQ(panel.wait_exit(8000), 0);
  EXPECT_GE(GetTickCount() - start, 3000u) << "ended before the watchdog";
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

// The tray icon's window and callback message, as vzctl tray shows them.
std::pair<HWND, UINT> TrayIconWindow() {
  unsigned owner = 0, callback = 0;
  const std::string tray = Tray();
  const size_t at = tray.find("callback=");
  if (std::sscanf(tray.c_str(), "owner=0x%x", &owner) != 1 || at == std::string::npos ||
      std::sscanf(tray.c_str() + at, "callback=0x%x", &callback) != 1)
    return {nullptr, 0};
  return {reinterpret_cast<HWND>(uintptr_t{owner}), callback};
}

// The first open menu as vzctl menu lists it: "0x2000a", "" when none.
std::string OpenMenu() {
  const std::string list = vz::test::run_vzctl("menu list").out;
  if (list.rfind("menu ", 0) != 0) return {};
  return list.substr(5, list.find(' ', 5) - 5);
}

// A click on the tray icon opens its menu half a second later; vzctl menu picks from it
// as a user's click does: Setup and About show the window, Exit ends the panel.
TEST_F(PanelProcess, TheTrayMenusItemsAreReachedFromATrayClick) {
  Process panel(kPanel, {"x", "y"}, false);
  ASSERT_TRUE(WaitForPanel());
  const HWND form = PanelForm();
  ASSERT_TRUE(vz::test::eventually([] { return TrayIconWindow().first != nullptr; })) << Tray();
  const auto [icon, callback] = TrayIconWindow();
  for (const char* item : {"Setup", "About", "E&xit"}) {
    SCOPED_TRACE(item);
    ShowWindow(form, SW_HIDE);
    PostMessageA(icon, callback, 1, WM_LBUTTONUP);
    std::string menu;
    ASSERT_TRUE(vz::test::eventually([&] { return !(menu = OpenMenu()).empty(); }, 8000));
    const auto picked = vz::test::run_vzctl("menu pick " + menu + " '" + item + "'");
    ASSERT_EQ(picked.code, 0) << picked.out;
    EXPECT_TRUE(vz::test::eventually([] { return OpenMenu().empty(); }));
    if (std::string(item) == "E&xit") break;
    EXPECT_TRUE(vz::test::eventually([&] { return IsWindowVisible(form) != FALSE; })) << item;
  }
  EXPECT_EQ(panel.wait_exit(8000), 0);
}

// Another program mutes the handset's microphone in the mixer: the panel ticks its box
// and its mute word lights the handset through the bridge; unmuting puts the light out.
TEST_F(PanelProcess, AMicrophoneMuteMadeElsewhereLightsTheHandset) {
  PlugHandset();
  ASSERT_NE(vz::test::run_vzctl("sound list").out.find("device 1 \"USB Audio Device\""),
            std::string::npos);
  Process panel(kPanel, {}, false);
  ASSERT_TRUE(WaitForPanel());
  const HWND box = FindControl(PanelForm(), vz::panel::kIdCheckBoxVolIn);
  ASSERT_TRUE(vz::test::eventually([&] { return IsWindowEnabled(box) != FALSE; }, 8000))
      << "the volume group comes up with the handset";
  // The mute byte of the newest status report written to the handset, as hex.
  auto light = [&] {
    const std::string reports = vz::test::run_vzctl("hid reports " + handset_).out;
    const size_t last = reports.find_last_of('\n', reports.size() - 2);
    const std::string line = reports.substr(last == std::string::npos ? 0 : last + 1);
    return line.size() >= 6 ? line.substr(4, 2) : std::string();
  };
  for (const auto& [mute, checked, byte] :
       {std::tuple{"on", BST_CHECKED, "06"}, std::tuple{"off", BST_UNCHECKED, "00"}}) {
    auto set = vz::test::run_vzctl(std::string("sound set 1 recording --mixer-mute ") + mute);
    ASSERT_EQ(set.code, 0) << set.out;
    EXPECT_TRUE(
        vz::test::eventually([&] { return SendMessageA(box, BM_GETCHECK, 0, 0) == checked; }, 8000))
        << mute;
    EXPECT_TRUE(vz::test::eventually([&] { return light() == byte; }, 8000)) << light();
  }
}

}  // namespace
}  // namespace vz::panel_test
