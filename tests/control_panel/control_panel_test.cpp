// The Sound control-panel stand-in driven the way the mixer component's automation
// drives it: started hidden on a desktop of its own, its dialog found among that
// desktop's windows, combo boxes set by keys and CB_SETCURSEL, buttons pressed by mouse
// messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio_model.h"
#include "command.h"
#include "functiondiscoverykeys_devpkey.h"
#include "mmdeviceapi.h"
#include "support/sound_devices.h"
#include "support/station.h"
#include "windows.h"
#include "winreg.h"
#include "winuser_controls.h"

namespace {

// The registry key under HKEY_CURRENT_USER where the tests read and plant the recorded playback
// and record device names.
constexpr const char* kSoundMapper = "Software\\Microsoft\\Multimedia\\Sound Mapper";

// The dialog's five windows as the automation collects them.
struct Dialog {
  // Process whose top-level dialog is searched for; find_dialog copies it into the fresh Dialog it
  // fills.
  DWORD pid = 0;
  // Indexed by control ID minus 6662, so ID 6662 lands in slot 0 and 6664 in slot 2.
  HWND combos[3] = {};   // 6662, 6663, 6664
  // Indexed by button ID minus 1: IDOK (1) goes to slot 0, IDCANCEL (2) to slot 1.
  HWND buttons[2] = {};  // OK, Cancel
  // Counts every match, duplicates included, so a second control with the same ID pushes the count
  // past 3 and qualifies() fails.
  int combo_count = 0;
  int button_count = 0;
  // True only for exactly three combo boxes and two buttons with every slot filled, which is what
  // the automation requires before acting.
  bool qualifies() const {
    return combo_count == 3 && button_count == 2 && combos[0] && combos[1] && combos[2] &&
           buttons[0] && buttons[1];
  }
};

std::string class_of(HWND h) {
  char name[260] = {};
  GetClassNameA(h, name, sizeof name);
  return name;
}

// Called for each descendant of a property page; only ComboBox windows with IDs 6662 to 6664 are
// recorded, and it always returns TRUE so the walk covers the whole page.
BOOL CALLBACK collect_combo(HWND h, LPARAM l) {
  auto* d = reinterpret_cast<Dialog*>(l);
  int id = GetDlgCtrlID(h);
  if (class_of(h) == "ComboBox" && id >= 6662 && id <= 6664) {
    d->combos[id - 6662] = h;
    ++d->combo_count;
  }
  return TRUE;
}

// EnumChildWindows reaches every descendant, so each nested page (#32770) gets its combo boxes
// collected here, while OK and Cancel are taken from whichever level they sit at.
BOOL CALLBACK collect_in_page(HWND h, LPARAM l) {
  if (class_of(h) == "#32770") EnumChildWindows(h, collect_combo, l);
  auto* d = reinterpret_cast<Dialog*>(l);
  int id = GetDlgCtrlID(h);
  if (class_of(h) == "Button" && (id == IDOK || id == IDCANCEL)) {
    d->buttons[id - 1] = h;
    ++d->button_count;
  }
  return TRUE;
}

// EnumWindows sees only top-level windows on the calling thread's desktop; the first dialog-class
// window owned by the process is searched, and returning FALSE stops the walk there even if that
// window holds no controls.
BOOL CALLBACK find_dialog(HWND h, LPARAM l) {
  auto* d = reinterpret_cast<Dialog*>(l);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  if (class_of(h) != "#32770" || pid != d->pid) return TRUE;
  // A fresh Dialog, so counts from an earlier poll never add up; *d is overwritten only once a
  // matching window is found.
  Dialog found;
  found.pid = d->pid;
  EnumChildWindows(h, collect_in_page, reinterpret_cast<LPARAM>(&found));
  *d = found;
  return FALSE;
}

// The key presses come first and CB_SETCURSEL then sets the final index; CB_SETCURSEL sends no
// CBN_SELCHANGE to the parent, and WM_KILLFOCUS closes the sequence as it does for press().
void select(HWND combo, int n) {
  SendMessageA(combo, WM_KEYDOWN, VK_UP, 0x01480001);
  SendMessageA(combo, WM_KEYUP, VK_UP, static_cast<LPARAM>(0xC1480001));
  SendMessageA(combo, WM_KEYDOWN, VK_DOWN, 0x01500001);
  SendMessageA(combo, WM_KEYUP, VK_DOWN, static_cast<LPARAM>(0xC1500001));
  SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(n), 0);
  SendMessageA(combo, WM_KILLFOCUS, 0, 0);
}

// Pressing by mouse messages sent straight to the button, not by BM_CLICK, followed by a focus
// loss.
void press(HWND button) {
  SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  SendMessageA(button, WM_LBUTTONUP, 0, 0);
  SendMessageA(button, WM_KILLFOCUS, 0, 0);
}

// CB_ERR (-1) comes back when nothing is selected.
int selection(HWND combo) {
  return static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
}

std::string read_mapper(const char* value) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSoundMapper, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return "<no key>";
  char text[256] = {};
  DWORD type = 0, size = sizeof text;
  LSTATUS rc = RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? std::string(text) : "<none>";
}

// The size passed includes the terminating NUL; a failed key creation fails the test and returns
// before any write.
void write_mapper(const char* value, const std::string& text) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSoundMapper, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>(text.size() + 1));
  RegCloseKey(key);
}

std::vector<std::string> wave_out_names() {
  return vz::rundll32::wave_names(eRender);
}

std::vector<std::string> wave_in_names() {
  return vz::rundll32::wave_names(eCapture);
}

// The adapter name of the direction's default endpoint.
std::u16string default_adapter(EDataFlow flow) {
  IMMDeviceEnumerator* e = nullptr;
  if (FAILED(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL,
                              IID_IMMDeviceEnumerator, reinterpret_cast<void**>(&e))))
    return u"<no enumerator>";
  IMMDevice* d = nullptr;
  std::u16string name = u"<no default>";
  if (SUCCEEDED(e->GetDefaultAudioEndpoint(flow, eMultimedia, &d))) {
    IPropertyStore* store = nullptr;
    if (SUCCEEDED(d->OpenPropertyStore(STGM_READ, &store))) {
      PROPVARIANT v;
      PropVariantInit(&v);
      if (SUCCEEDED(store->GetValue(PKEY_DeviceInterface_FriendlyName, &v)) && v.vt == VT_LPWSTR)
        name = v.pwszVal;
      PropVariantClear(&v);
      store->Release();
    }
    d->Release();
  }
  e->Release();
  return name;
}

// Widens byte for byte, so the result matches an endpoint name only when the name is ASCII.
std::u16string widen(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

class ControlPanelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One private station for the whole suite; COM is initialised once on the test thread for
    // default_adapter.
    station_ = new vz::test::PrivateStation;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  }
  static void TearDownTestSuite() { CoUninitialize(); }

  void SetUp() override {
    // The tests select index 1 in both directions, so at least two playback and two capture
    // devices must exist.
    ASSERT_GE(wave_out_names().size(), 2u) << "the default machine has two playback devices";
    ASSERT_GE(wave_in_names().size(), 2u);
    // A new desktop name for each test, numbered by the suite-wide counter, so a panel left over
    // from one test is never found by the next.
    desktop_name_ = "Rud desktop " + std::to_string(++desktops_);
    desktop_ = CreateDesktopA(desktop_name_.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    ASSERT_TRUE(desktop_);
    home_ = GetThreadDesktop(GetCurrentThreadId());
    // Switches this thread's desktop so that EnumWindows and the child's windows share it;
    // SetThreadDesktop fails if the thread already owns windows.
    ASSERT_TRUE(SetThreadDesktop(desktop_));
  }
  void TearDown() override {
    // started_ is cleared by tests that close the handles themselves, which keeps them from being
    // closed twice here.
    if (started_) {
      TerminateProcess(pi_.hProcess, 0);
      WaitForSingleObject(pi_.hProcess, 5000);
      CloseHandle(pi_.hProcess);
      CloseHandle(pi_.hThread);
    }
    // The thread must return to its own desktop before ours can be closed.
    SetThreadDesktop(home_);
    CloseDesktop(desktop_);
  }

  // Starts the panel as the automation does: hidden, at (0, 0), on our desktop; page 2 is
  // the audio page of the machine's Windows, an XP.
  void start(const std::string& extra = "", int page = 2) {
    char dir[260] = {};
    ASSERT_GT(GetSystemDirectoryA(dir, sizeof dir), 0u);
    // The page number follows "mmsys.cpl,," directly, and extra is appended with no separator, so
    // it must carry its own leading space, as " /two-combos" does.
    std::string line = std::string(dir) + "\\rundll32.exe shell32.dll,Control_RunDLL mmsys.cpl,," +
                       std::to_string(page) + extra;
    STARTUPINFOA si{};
    si.cb = 68;
    // Naming the desktop makes the child create its windows there instead of on the Default
    // desktop.
    si.lpDesktop = desktop_name_.data();
    si.dwFlags = STARTF_USESHOWWINDOW | STARTF_USEPOSITION;
    si.wShowWindow = SW_HIDE;
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0x90, nullptr, dir,
                               &si, &pi_));
    started_ = true;
  }

  // Polls until at least two combo boxes and both buttons are found; two, not three, so the
  // two-combo variant can also be awaited, and callers check qualifies() themselves.
  Dialog wait_for_dialog() {
    Dialog d;
    vz::test::eventually([&] {
      d = Dialog{};
      d.pid = pi_.dwProcessId;
      EnumWindows(find_dialog, reinterpret_cast<LPARAM>(&d));
      return d.combo_count >= 2 && d.button_count == 2;
    });
    return d;
  }

  // True when the process exits within five seconds.
  bool ends() { return WaitForSingleObject(pi_.hProcess, 5000) == WAIT_OBJECT_0; }

  static vz::test::PrivateStation* station_;
  static int desktops_;
  std::string desktop_name_;
  HDESK desktop_ = nullptr;
  HDESK home_ = nullptr;
  PROCESS_INFORMATION pi_{};
  bool started_ = false;
};

vz::test::PrivateStation* ControlPanelTest::station_ = nullptr;
int ControlPanelTest::desktops_ = 0;

TEST_F(ControlPanelTest, ShowsTheDevicesOnlyOnItsOwnDesktop) {
  start();
  Dialog d = wait_for_dialog();
  ASSERT_TRUE(d.qualifies());
  EXPECT_FALSE(IsWindowVisible(GetAncestor(d.buttons[0], GA_ROOT))) << "started with SW_HIDE";
  const auto outs = wave_out_names();
  ASSERT_EQ(SendMessageA(d.combos[0], CB_GETCOUNT, 0, 0), static_cast<LRESULT>(outs.size()));
  for (size_t i = 0; i < outs.size(); ++i) {
    char text[64] = {};
    SendMessageA(d.combos[0], CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(text, outs[i]);
  }
  EXPECT_EQ(SendMessageA(d.combos[1], CB_GETCOUNT, 0, 0),
            static_cast<LRESULT>(wave_in_names().size()));
  EXPECT_EQ(selection(d.combos[2]), 0) << "the MIDI box has its synthesizer chosen";

  // Back on the home desktop, EnumWindows cannot see the panel's windows, so no buttons are found.
  SetThreadDesktop(home_);
  Dialog elsewhere;
  elsewhere.pid = pi_.dwProcessId;
  EnumWindows(find_dialog, reinterpret_cast<LPARAM>(&elsewhere));
  EXPECT_EQ(elsewhere.button_count, 0) << "the dialog is not on the Default desktop";
  SetThreadDesktop(desktop_);
}

TEST_F(ControlPanelTest, ReadingPressesCancelAndChangesNothing) {
  const auto outs = wave_out_names();
  const auto ins = wave_in_names();
  // Plants index 1 in both values to check that the dialog reads them as its initial selection.
  write_mapper("Playback", outs[1]);
  write_mapper("Record", ins[1]);
  const std::u16string render_before = default_adapter(eRender);
  start();
  Dialog d = wait_for_dialog();
  ASSERT_TRUE(d.qualifies());
  EXPECT_EQ(selection(d.combos[0]), 1) << "the recorded playback device is shown";
  EXPECT_EQ(selection(d.combos[1]), 1);
  press(d.buttons[1]);
  EXPECT_TRUE(ends()) << "the process ends with its dialog";
  EXPECT_EQ(read_mapper("Playback"), outs[1]);
  EXPECT_EQ(read_mapper("Record"), ins[1]);
  EXPECT_EQ(default_adapter(eRender), render_before);
}

TEST_F(ControlPanelTest, SettingRecordsTheDefaultsInBothPlaces) {
  const auto outs = wave_out_names();
  const auto ins = wave_in_names();
  // The third pass repeats choice 1, so OK is pressed with a selection that has not changed.
  for (int choice : {0, 1, 1}) {  // the last one equals the current selection
    start();
    Dialog d = wait_for_dialog();
    ASSERT_TRUE(d.qualifies());
    select(d.combos[0], choice);
    select(d.combos[1], choice);
    // The MIDI box is reselected at its own current index, which leaves its value unchanged.
    select(d.combos[2], selection(d.combos[2]));
    press(d.buttons[0]);
    EXPECT_TRUE(ends());
    // Handles are closed and started_ cleared here so the next start() in the loop can reuse pi_
    // and TearDown skips them.
    CloseHandle(pi_.hProcess);
    CloseHandle(pi_.hThread);
    started_ = false;
    EXPECT_EQ(read_mapper("Playback"), outs[choice]);
    EXPECT_EQ(read_mapper("Record"), ins[choice]);
    EXPECT_TRUE(default_adapter(eRender).starts_with(widen(outs[choice])));
    EXPECT_TRUE(default_adapter(eCapture).starts_with(widen(ins[choice])));
  }
}

// The page asked for is the one shown; only the audio page has the device boxes.
TEST_F(ControlPanelTest, ShowsThePageItIsAskedFor) {
  struct Case {
    int page;
    const char* title;
    int combos;
  } cases[] = {{0, "Volume", 0}, {1, "Sounds", 0}, {2, "Audio", 3}, {9, "Volume", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    start("", c.page);
    Dialog d;
    // Waits only on the buttons, since most pages have no combo boxes to count.
    ASSERT_TRUE(vz::test::eventually([&] {  // the buttons are made last
      d = Dialog{};
      d.pid = pi_.dwProcessId;
      EnumWindows(find_dialog, reinterpret_cast<LPARAM>(&d));
      return d.button_count == 2;
    }));
    HWND sheet = GetAncestor(d.buttons[0], GA_ROOT);
    HWND page = FindWindowExA(sheet, nullptr, "#32770", nullptr);
    char title[64] = {};
    GetWindowTextA(page, title, sizeof title);
    EXPECT_STREQ(title, c.title);
    EXPECT_EQ(d.combo_count, c.combos);
    press(d.buttons[0]);  // OK on a page without boxes records nothing
    EXPECT_TRUE(ends());
    CloseHandle(pi_.hProcess);
    CloseHandle(pi_.hThread);
    started_ = false;
  }
}

// Names outside ASCII are listed and recorded in the ANSI code page, as programs read them.
TEST_F(ControlPanelTest, ListsAndRecordsNamesInTheAnsiCodePage) {
  // The device is plugged under a UTF-8 name and is expected back in its single-byte ANSI form,
  // both in the list and in the registry.
  const vz::proto::SoundDevice added = vz::test::plug(vz::test::sound_device("Kopfh\xC3\xB6rer"));
  ASSERT_NE(added.id, 0u);
  const auto outs = wave_out_names();
  const auto at = std::find(outs.begin(), outs.end(), "Kopfh\xF6rer");
  ASSERT_NE(at, outs.end());
  start();
  Dialog d = wait_for_dialog();
  ASSERT_TRUE(d.qualifies());
  const int index = static_cast<int>(at - outs.begin());
  char text[64] = {};
  SendMessageA(d.combos[0], CB_GETLBTEXT, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "Kopfh\xF6rer");
  select(d.combos[0], index);
  press(d.buttons[0]);
  EXPECT_TRUE(ends());
  EXPECT_EQ(read_mapper("Playback"), "Kopfh\xF6rer");
  vz::test::unplug(added.id);
}

TEST_F(ControlPanelTest, TwoComboDialogNeverQualifies) {
  start(" /two-combos");
  Dialog d = wait_for_dialog();
  EXPECT_EQ(d.combo_count, 2);
  EXPECT_EQ(d.button_count, 2);
  EXPECT_FALSE(d.qualifies());
}

TEST_F(ControlPanelTest, TerminateProcessEndsIt) {
  start();
  Dialog d = wait_for_dialog();
  ASSERT_TRUE(d.qualifies());
  HWND root = GetAncestor(d.buttons[0], GA_ROOT);
  EXPECT_TRUE(TerminateProcess(pi_.hProcess, 0));
  EXPECT_TRUE(ends());
  // The dialog's window goes away once its process has ended, which may happen shortly after the
  // wait returns.
  EXPECT_TRUE(vz::test::eventually([&] { return !IsWindow(root); }));
}

TEST(ControlPanelCommand, ServesOnlyTheSoundPanel) {
  using Args = std::vector<std::string>;
  struct Case {
    Args args;
    bool served;
    int page;
    bool two_combos;
  };
  // A missing page number gives page 0; an empty or non-numeric page, another DLL entry, another
  // applet or an unknown extra switch is not served.
  const Case cases[] = {
      {{"shell32.dll,Control_RunDLL", "mmsys.cpl,,1"}, true, 1, false},
      {{"SHELL32.DLL,Control_RunDLL", "MMSYS.CPL,,2"}, true, 2, false},
      {{"shell32.dll,Control_RunDLL", "mmsys.cpl"}, true, 0, false},
      {{"shell32.dll,Control_RunDLL", "mmsys.cpl,,1", "/two-combos"}, true, 1, true},
      {{}, false, 0, false},
      {{"shell32.dll,Control_RunDLL"}, false, 0, false},
      {{"shell32.dll,Control_RunDLL", "desk.cpl,,1"}, false, 0, false},
      {{"user32.dll,LockWorkStation", "mmsys.cpl,,1"}, false, 0, false},
      {{"shell32.dll,Control_RunDLL", "mmsys.cpl,,x"}, false, 0, false},
      {{"shell32.dll,Control_RunDLL", "mmsys.cpl,,"}, false, 0, false},
      {{"shell32.dll,Control_RunDLL", "mmsys.cpl,,1", "/other"}, false, 0, false},
  };
  for (const Case& c : cases) {
    auto got = vz::rundll32::parse_command(c.args);
    ASSERT_EQ(got.has_value(), c.served) << testing::PrintToString(c.args);
    if (!got) continue;
    EXPECT_EQ(got->page, c.page);
    EXPECT_EQ(got->two_combos, c.two_combos);
  }
}

}  // namespace
