// The Windows default sound devices over the station's devices: what is recorded when
// every device is a USB device, and the Sound control panel the Setup button opens.
#include "machine/sound.h"
#include "station_fixture.h"
#include "support/station.h"
#include "winuser_controls.h"

namespace vz::panel_test {
namespace {

constexpr uint32_t kBuiltIn = 2;  // "Built-in Audio" of the built-in machine

// With every name holding "USB", Windows XP records the last device of each kind and
// other versions the first.
TEST_F(PanelStationTest, WhenEveryDeviceIsUsbXpRecordsTheLastAndOthersTheFirst) {
  StopPanel();
  Unplug(kBuiltIn);
  Plug(R"({"name": "USB Headset", "playback": {}, "recording": {}})");
  struct Case {
    uint32_t major, minor;
    const char* recorded;
  } cases[] = {{5, 1, "USB Headset"}, {5, 0, "USB Phone"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recorded);
    SetMapper("Playback", "");
    SetMapper("Record", "");
    UseWindows(c.major, c.minor);
    StartPanel();
    Linked();
    EXPECT_EQ(Mapper("Playback"), c.recorded);
    EXPECT_EQ(Mapper("Record"), c.recorded);
    StopPanel();
  }
  Plug(R"({"name": "Built-in Audio", "playback": {}, "recording": {}})", true);  // back again
  StartPanel();
}

// The page's title of the Sound control panel a window shows, "" while none is open (or
// its buttons, made last, are not there yet).
std::string ShownPage(HWND& sheet) {
  sheet = FindWindowA("#32770", "Sounds and Audio Devices Properties");
  if (!sheet || !GetDlgItem(sheet, IDCANCEL)) return {};
  HWND page = FindWindowExA(sheet, nullptr, "#32770", nullptr);
  char title[64] = {};
  if (page) GetWindowTextA(page, title, sizeof title);
  return title;
}

// The button starts the control panel from the system folder with the page for the
// panel's Windows: XP's audio page is its third, other versions ask for the second
// (which this machine, an XP, calls "Sounds").
TEST_F(PanelStationTest, TheSetupButtonOpensTheControlPanelAtThePageForItsWindows) {
  struct Case {
    uint32_t major, minor;
    const char* page;
    bool boxes;
  } cases[] = {{5, 1, "Audio", true}, {5, 0, "Sounds", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    StopPanel();
    UseWindows(c.major, c.minor);
    StartPanel();
    SendMessageA(form_->suiButtonSysAudioOut->Handle(), BM_CLICK, 0, 0);
    HWND sheet = nullptr;
    std::string page;
    ASSERT_TRUE(vz::test::eventually([&] { return !(page = ShownPage(sheet)).empty(); }, 8000));
    EXPECT_EQ(page, c.page);
    HWND boxes = FindWindowExA(FindWindowExA(sheet, nullptr, "#32770", nullptr), nullptr,
                               "ComboBox", nullptr);
    EXPECT_EQ(boxes != nullptr, c.boxes);
    SendMessageA(GetDlgItem(sheet, IDCANCEL), BM_CLICK, 0, 0);
    EXPECT_TRUE(vz::test::eventually([&] { return !IsWindow(sheet); }));
  }
}

}  // namespace
}  // namespace vz::panel_test
