// The Windows default sound devices the panel records when the handset comes up.
#include "sound_fixture.h"
#include "winreg.h"

namespace vz::panel_test {
namespace {

constexpr const char* kMachineKey =
    "SYSTEM\\CurrentControlSet\\Control\\MediaResources\\SetupPreferredAudioDevices";

class WindowsDefaults : public PanelSoundTest {
 protected:
  void SetUp() override {
    PanelSoundTest::SetUp();
    StopPanel();
    fakemm::machine().outs = {
        {"USB Audio Device", 0}, {"Realtek HD Audio", 1}, {"Realtek Digital", 1}};
    fakemm::machine().ins = {{"USB Audio Device", 0}, {"Realtek Mic", 1}, {"Realtek Line", 1}};
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kMachineKey);
  }
};

TEST_F(WindowsDefaults, WithNoneRecordedADeviceOtherThanTheHandsetIsRecorded) {
  struct Row {
    uint32_t major, minor;
    const char* playback;
    const char* record;
  };
  const Row rows[] = {{5, 1, "Realtek Digital", "Realtek Line"},  // XP: the last other one
                      {5, 0, "Realtek HD Audio", "Realtek Mic"}};
  for (const Row& r : rows) {
    RegDeleteKeyA(HKEY_CURRENT_USER, "SoftWare\\Microsoft\\Multimedia\\Sound Mapper");
    SetMapper("Playback", "Something");  // "Record" missing: both are written
    UseWindows(r.major, r.minor);
    StartPanel();
    Linked();
    EXPECT_EQ(Mapper("Playback"), r.playback) << r.major << "." << r.minor;
    EXPECT_EQ(Mapper("Record"), r.record) << r.major << "." << r.minor;
    StopPanel();
  }
}

// A recorded name far longer than any device's is no name the system wrote: it counts as
// none, so the panel records a device in its place instead of reading it at every start.
TEST_F(WindowsDefaults, AnOversizedRecordedNameCountsAsNoneAndIsReplaced) {
  SetMapper("Playback", std::string(1 << 20, 'x'));
  SetMapper("Record", "USB Audio Device");
  UseWindows(5, 1);
  StartPanel();
  Linked();
  EXPECT_EQ(Mapper("Playback"), "Realtek Digital");
  EXPECT_EQ(Mapper("Record"), "Realtek Line");
}

TEST_F(WindowsDefaults, RecordedDefaultsStayAndTheCountIsCopied) {
  SetMapper("Playback", "USB Audio Device");
  SetMapper("Record", "USB Audio Device");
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
  EXPECT_EQ(Mapper("Playback"), "USB Audio Device");
  EXPECT_EQ(Mapper("Record"), "USB Audio Device");
  HKEY user = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SoftWare\\Microsoft\\Multimedia\\Sound Mapper", 0,
                          KEY_READ, &user),
            ERROR_SUCCESS);
  DWORD copied = 0, size = sizeof copied, type = 0;
  EXPECT_EQ(RegQueryValueExA(user, "SetupPreferredAudioDevicesCount", nullptr, &type,
                             reinterpret_cast<BYTE*>(&copied), &size),
            ERROR_SUCCESS);
  RegCloseKey(user);
  EXPECT_EQ(copied, 3u);
}

}  // namespace
}  // namespace vz::panel_test
