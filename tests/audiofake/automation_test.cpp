// SysDefaultAudio on the mixer path: the automation thread starts the Sound control
// panel hidden on a desktop of its own, finds its dialog, reads or sets the device
// selections and reports back to the component's thread.
#include <fstream>
#include <sstream>

#include "Foundwindow.h"
#include "component_fixture.h"
#include "support/temp_dir.h"
#include "support/test_window.h"

namespace vz::test {
namespace {

class Automation : public ComponentTest {
 protected:
  void SetUp() override {
    UseWindows(5, 1);
    machine::Profile profile = *machine::current();
    profile.system_folder = VZ_FAKE_SYSTEM_FOLDER;
    machine::set_current(profile);
    log_ = dir_.path() + "/control-panel.log";
    ::setenv("VZ_FAKE_CPL_LOG", log_.c_str(), 1);
    ::setenv("VZ_FAKE_CPL_MODE", "", 1);
    Mixer().OnSysDefaultSuccess = [this](panel::TObject*, int outDev, int inDev) {
      events_.add("success " + std::to_string(outDev) + " " + std::to_string(inDev));
    };
    Mixer().OnSysDefaultFail = [this](panel::TObject*) { events_.add("fail"); };
  }

  // Handles what the automation thread sends until `count` events came.
  std::vector<std::string> Events(size_t count, int timeout_ms = 20000) {
    eventually(
        [&] {
          MSG m;
          while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
          return events_.lines().size() >= count;
        },
        timeout_ms);
    return events_.lines();
  }
  std::vector<std::string> ControlPanelLog() {
    std::ifstream in(log_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string ExpectedDesktop() {
    char name[32];
    std::snprintf(name, sizeof name, "Rud desktop %08X",
                  static_cast<unsigned>(Mixer().FFindWindow->ThreadID()));
    return name;
  }

  TempDir dir_;
  std::string log_;
  Log events_;
};

// Reading leaves the defaults as they are: the dialog is closed with Cancel.
TEST_F(Automation, ReadPressesCancel) {
  Mixer().SysDefaultAudio(false, 2, 2);
  EXPECT_EQ(Events(1), (std::vector<std::string>{"success 1 0"}));
  EXPECT_EQ(ControlPanelLog(),
            (std::vector<std::string>{"args shell32.dll,Control_RunDLL mmsys.cpl,,2",
                                      "desktop " + ExpectedDesktop(), "cancel"}));
}

// Setting presses OK, also when the selections already are what is asked for; the
// MIDI selection is chosen again as it was.
TEST_F(Automation, SetPressesOk) {
  Mixer().SysDefaultAudio(true, 2, 1);
  EXPECT_EQ(Events(1), (std::vector<std::string>{"success 2 1"}));
  // The thread is busy until just after it reported; a request before then is dropped.
  ASSERT_TRUE(eventually([&] { return !Mixer().FFindWindow->FBusy.load(); }));
  Mixer().SysDefaultAudio(true, 1, 0);
  EXPECT_EQ(Events(2), (std::vector<std::string>{"success 2 1", "success 1 0"}));
  std::vector<std::string> closed;
  for (const std::string& line : ControlPanelLog())
    if (line.rfind("args", 0) != 0 && line.rfind("desktop", 0) != 0) closed.push_back(line);
  EXPECT_EQ(closed, (std::vector<std::string>{"ok 2 1 0", "ok 1 0 0"}));
}

// A dialog without all three combo boxes never qualifies; the attempt ends in
// failure when its rounds are used up, and the control panel is ended.
TEST_F(Automation, ADialogWithTwoComboBoxesFails) {
  ::setenv("VZ_FAKE_CPL_MODE", "two-combos", 1);
  Mixer().SysDefaultAudio(false, -1, -1);
  ASSERT_NE(Mixer().FFindWindow, nullptr);
  Mixer().FFindWindow->FMaxSearchRounds = 30;
  EXPECT_EQ(Events(1), (std::vector<std::string>{"fail"}));
  EXPECT_EQ(Mixer().FFindWindow->FRoundsTaken.load(), 30);
  ASSERT_EQ(ControlPanelLog().size(), 2u);  // started, never closed by a button
}

// A request while one runs is dropped without any event.
TEST_F(Automation, ASecondRequestWhileOneRunsGivesNoEvent) {
  Mixer().SysDefaultAudio(false, -1, -1);
  Mixer().SysDefaultAudio(true, 2, 2);
  EXPECT_EQ(Events(1), (std::vector<std::string>{"success 1 0"}));
  EXPECT_EQ(Events(2, 1000), (std::vector<std::string>{"success 1 0"}));
}

}  // namespace
}  // namespace vz::test
