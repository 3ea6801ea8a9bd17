// SysDefaultAudio on the mixer path against the platform's Sound control panel: the
// automation thread starts it hidden on a desktop of its own, finds its dialog, reads
// or sets the device selections and reports back to the component's thread. The
// system folder holds a "rundll32.exe" that notes how it was started and runs the
// real one, with "/two-combos" when a test asks for a dialog without the MIDI box.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "Foundwindow.h"
#include "component_fixture.h"
#include "support/temp_dir.h"
#include "support/test_window.h"

namespace vz::test {
namespace {

class SysDefaultAutomation : public ComponentTest {
 protected:
  void SetUp() override {
    UseWindows(5, 1);
    WriteControlPanel("");
    machine::Profile profile = *machine::current();
    profile.system_folder = dir_.path();
    machine::set_current(profile);
    Mixer().OnSysDefaultSuccess = [this](panel::TObject*, int outDev, int inDev) {
      events_.add("success " + std::to_string(outDev) + " " + std::to_string(inDev));
    };
    Mixer().OnSysDefaultFail = [this](panel::TObject*) { events_.add("fail"); };
  }
  // The "rundll32.exe" the automation starts: a note of its arguments and desktop,
  // then the platform's control panel with `more` arguments.
  void WriteControlPanel(const std::string& more) {
    const std::string path = dir_.path() + "/rundll32.exe";
    std::ofstream(path) << "#!/bin/sh\necho \"args $*\" >> '" << LogPath() << "'\n"
                        << "echo \"desktop $VZ_DESKTOP\" >> '" << LogPath() << "'\n"
                        << "exec '" << VZ_CONTROL_PANEL << "' \"$@\"" << more << "\n";
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
  }
  std::string LogPath() const { return dir_.path() + "/control-panel.log"; }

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
  std::vector<std::string> Started() {
    std::ifstream in(LogPath());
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
  // One request once the thread is free (it is busy until just after it reported, and
  // drops a request before then); the event it gives.
  std::string Request(bool set, int outDev, int inDev) {
    const size_t before = events_.lines().size();
    EXPECT_TRUE(eventually([&] { return !Mixer().FFindWindow || !Mixer().FFindWindow->FBusy; }));
    Mixer().SysDefaultAudio(set, outDev, inDev);
    const auto lines = Events(before + 1);
    return lines.size() > before ? lines[before] : "nothing";
  }
  std::string Read() { return Request(false, -1, -1); }

  TempDir dir_;
  Log events_;
};

// Reading starts page 2 on the thread's own desktop and changes nothing; setting
// presses OK, also when the selections already are what is asked for.
TEST_F(SysDefaultAutomation, ReadAndSet) {
  const std::string first = Read();
  int out = -1, in = -1;
  ASSERT_EQ(std::sscanf(first.c_str(), "success %d %d", &out, &in), 2) << first;
  EXPECT_EQ(Started(), (std::vector<std::string>{"args shell32.dll,Control_RunDLL mmsys.cpl,,2",
                                                 "desktop " + ExpectedDesktop()}));
  EXPECT_EQ(Read(), first);

  const std::string other = "success " + std::to_string(1 - out) + " " + std::to_string(1 - in);
  EXPECT_EQ(Request(true, 1 - out, 1 - in), other);
  EXPECT_EQ(Request(true, 1 - out, 1 - in), other);  // already so: still pressed through
  EXPECT_EQ(Read(), other);
  EXPECT_EQ(Request(true, out, in), first);
  EXPECT_EQ(Read(), first);
}

// A dialog without all three combo boxes never qualifies; the attempt ends in
// failure when its rounds are used up, and the control panel is ended with its desktop.
TEST_F(SysDefaultAutomation, ADialogWithTwoComboBoxesFails) {
  WriteControlPanel(" /two-combos");
  Mixer().SysDefaultAudio(false, -1, -1);
  ASSERT_NE(Mixer().FFindWindow, nullptr);
  Mixer().FFindWindow->FMaxSearchRounds = 30;
  EXPECT_EQ(Events(1), (std::vector<std::string>{"fail"}));
  EXPECT_EQ(Mixer().FFindWindow->FRoundsTaken.load(), 30);
  const std::string desktop = ExpectedDesktop();
  EXPECT_TRUE(eventually([&] {
    HDESK probe = OpenDesktopA(desktop.c_str(), 0, FALSE, GENERIC_ALL);
    if (probe) CloseDesktop(probe);
    return probe == nullptr;
  }));
}

// A request while one runs is dropped without any event.
TEST_F(SysDefaultAutomation, ASecondRequestWhileOneRunsGivesNoEvent) {
  Mixer().SysDefaultAudio(false, -1, -1);
  Mixer().SysDefaultAudio(true, 0, 0);
  const auto first = Events(1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].rfind("success ", 0), 0u) << first[0];
  EXPECT_EQ(Events(2, 1000), first);
}

}  // namespace
}  // namespace vz::test
