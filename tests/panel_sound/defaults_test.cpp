// The Windows default sound devices over the station's devices: what is recorded when
// every device is a USB device, and the Sound control panel the Setup button opens.
#include "machine/sound.h"
#include "station_fixture.h"
#include "support/station.h"
#include "winreg.h"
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

constexpr const char* kMachineKey =
    "SYSTEM\\CurrentControlSet\\Control\\MediaResources\\SetupPreferredAudioDevices";

// With none recorded, a device other than the handset is recorded: on Windows XP the
// last other one of each kind, on others the first.
TEST_F(PanelStationTest, WithNoneRecordedADeviceOtherThanTheHandsetIsRecorded) {
  StopPanel();
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, kMachineKey);
  Plug(R"({"name": "Realtek Digital", "playback": {}})");
  Plug(R"({"name": "Realtek Line", "recording": {}})");
  struct Row {
    uint32_t major, minor;
    const char* playback;
    const char* record;
  } rows[] = {{5, 1, "Realtek Digital", "Realtek Line"},
              {5, 0, "Built-in Audio", "Built-in Audio"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.playback);
    RegDeleteKeyA(HKEY_CURRENT_USER, kMapperKey);
    SetMapper("Playback", "Something");  // "Record" missing: both are written
    UseWindows(r.major, r.minor);
    StartPanel();
    Linked();
    EXPECT_EQ(Mapper("Playback"), r.playback);
    EXPECT_EQ(Mapper("Record"), r.record);
    StopPanel();
  }
  StartPanel();
}

// A recorded name far longer than any device's is no name the system wrote: it counts as
// none, so the panel records a device in its place instead of reading it at every start.
TEST_F(PanelStationTest, AnOversizedRecordedNameCountsAsNoneAndIsReplaced) {
  StopPanel();
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, kMachineKey);
  Plug(R"({"name": "Realtek Digital", "playback": {}})");
  Plug(R"({"name": "Realtek Line", "recording": {}})");
  SetMapper("Playback", std::string(1 << 20, 'x'));
  SetMapper("Record", "USB Phone");
  StartPanel();
  Linked();
  EXPECT_EQ(Mapper("Playback"), "Realtek Digital");
  EXPECT_EQ(Mapper("Record"), "Realtek Line");
}

TEST_F(PanelStationTest, RecordedDefaultsStayAndTheCountIsCopied) {
  StopPanel();
  SetMapper("Playback", "USB Phone");
  SetMapper("Record", "USB Phone");
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, kMachineKey);
  HKEY machine = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kMachineKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &machine, nullptr),
            ERROR_SUCCESS);
  const DWORD count = 3;
  RegSetValueExA(machine, "SetupPreferredAudioDevicesCount", 0, REG_DWORD,
                 reinterpret_cast<const BYTE*>(&count), sizeof count);
  RegCloseKey(machine);
  StartPanel();
  Linked();
  EXPECT_EQ(Mapper("Playback"), "USB Phone");
  EXPECT_EQ(Mapper("Record"), "USB Phone");
  HKEY user = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kMapperKey, 0, KEY_READ, &user), ERROR_SUCCESS);
  DWORD copied = 0, size = sizeof copied, type = 0;
  EXPECT_EQ(RegQueryValueExA(user, "SetupPreferredAudioDevicesCount", nullptr, &type,
                             reinterpret_cast<BYTE*>(&copied), &size),
            ERROR_SUCCESS);
  RegCloseKey(user);
  EXPECT_EQ(copied, 3u);
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, kMachineKey);
}

}  // namespace
}  // namespace vz::panel_test
