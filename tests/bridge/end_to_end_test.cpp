// The real programs against the private station: dialbridge.exe, skypesim, and a test
// window playing the panel that reads the handset state from the bridge's status words.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fixture.h"
#include "support/process.h"

namespace vz::bridge_test {
namespace {

using vz::test::Process;

// A second machine: a station of its own in a fresh folder, started with a profile.
class OtherMachine {
 public:
  explicit OtherMachine(const std::string& profile_json) {
    char dir[] = "/tmp/vz-bridge-machine.XXXXXX";
    dir_ = ::mkdtemp(dir);
    if (profile_json.empty()) return;  // a folder where no station runs
    std::ofstream(dir_ + "/machine.json") << profile_json;
    started_ =
        vz::test::run_vzctl("--station " + dir_ + " start --profile " + dir_ + "/machine.json")
            .code == 0;
  }
  ~OtherMachine() {
    if (started_) vz::test::run_vzctl("--station " + dir_ + " stop");
    std::filesystem::remove_all(dir_);
  }
  bool started() const { return started_; }
  const std::string& Dir() const { return dir_; }
  // dialbridge.exe on this machine, its standard error into a file.
  vz::test::Child StartBridge() {
    return vz::test::Child([this] {
      ::setenv("VEDAZAZE_STATION", dir_.c_str(), 1);
      ::setenv("VZ_NO_AUTOSTART", "1", 1);
      int err = ::open(stderr_path().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      ::dup2(err, 2);
      const std::string exe = vz::test::bin_dir() + "/dialbridge.exe";
      ::execl(exe.c_str(), "dialbridge.exe", static_cast<char*>(nullptr));
      return 127;
    });
  }
  std::string Stderr() const {
    std::ifstream in(stderr_path());
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  std::string Windows() const { return vz::test::run_vzctl("--station " + dir_ + " windows").out; }

 private:
  std::string stderr_path() const { return dir_ + "/bridge.err"; }
  std::string dir_;
  bool started_ = false;
};

class EndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { static vz::test::PrivateStation station; }

  // Waits for a periodic status showing this client link bit and handset state.
  bool PanelSees(FakePanel& panel, int attached, int state) {
    const std::string line = "status " + hex(attached) + " " + hex((uint32_t(state) << 24) | 0xFF);
    return vz::test::eventually(
        [&] {
          Texts all = panel.received();
          return std::find(all.begin(), all.end(), line) != all.end();
        },
        8000);
  }
};

TEST_F(EndToEnd, SecondBridgeExitsWithOne) {
  Process first("dialbridge.exe", {}, false);
  ASSERT_TRUE(vz::test::eventually(
      [] { return FindWindowA("TDialbridgeForm", "DialbridgeForm") != nullptr; }));
  HWND window = FindWindowA("TDialbridgeForm", "DialbridgeForm");
  Process second("dialbridge.exe", {}, false);
  EXPECT_EQ(second.wait_exit(8000), 1);
  EXPECT_TRUE(first.running());
  EXPECT_TRUE(IsWindow(window));
  first.kill_now();
  // The name is free again once the first copy is gone.
  ASSERT_TRUE(vz::test::eventually([&] { return !IsWindow(window); }));
  Process third("dialbridge.exe", {}, false);
  EXPECT_EQ(third.wait_exit(500), -1);
}

// Binding errors at start-up are reported and the bridge runs on without handsets.
TEST_F(EndToEnd, RunsWithoutHandsetsWhereADeviceFunctionIsMissing) {
  OtherMachine machine(R"({"missing_exports": {"user32.dll": ["RegisterDeviceNotificationA"]}})");
  ASSERT_TRUE(machine.started());
  vz::test::Child bridge = machine.StartBridge();
  ASSERT_TRUE(vz::test::eventually([&] {
    return machine.Windows().find("TDialbridgeForm") != std::string::npos;
  })) << machine.Stderr();
  EXPECT_EQ(bridge.wait(300), -1) << "the bridge ended: " << machine.Stderr();
  EXPECT_NE(machine.Stderr().find("Function not found: user32.dll.RegisterDeviceNotificationA"),
            std::string::npos)
      << machine.Stderr();
  bridge.kill();
}

// A bridge that cannot start says why in one line and ends with exit code 1.
TEST_F(EndToEnd, AStartThatFailsSaysWhy) {
  OtherMachine nowhere("");
  vz::test::Child lonely = nowhere.StartBridge();
  EXPECT_EQ(lonely.wait(8000), 1);
  EXPECT_EQ(nowhere.Stderr(), "dialbridge.exe: cannot start: no station runs in " + nowhere.Dir() +
                                  " (see VEDAZAZE_STATION, or vzctl start)\n");

  OtherMachine machine("{}");
  ASSERT_TRUE(machine.started());
  vz::test::Child first = machine.StartBridge();
  ASSERT_TRUE(vz::test::eventually(
      [&] { return machine.Windows().find("TDialbridgeForm") != std::string::npos; }));
  vz::test::Child second = machine.StartBridge();
  EXPECT_EQ(second.wait(8000), 1);
  EXPECT_EQ(machine.Stderr(), "dialbridge.exe: another copy already runs in this session\n");
  EXPECT_EQ(first.wait(100), -1);
  first.kill();
}

// skypesim told to refuse commands keeps attaching to every discovery. The bridge's
// discoveries after repeated refusals wait, so only a few attaches happen, and once the
// client accepts again it is attached again within a second or two.
TEST_F(EndToEnd, ARefusingClientIsRediscoveredCalmly) {
  Process bridge("dialbridge.exe", {}, false);
  Process sim("skypesim", {"--stay"}, true);
  ASSERT_TRUE(sim.wait_for("-> CALLS ", 2));
  sim.write_line(".refuse on");
  ASSERT_TRUE(sim.wait_for("skypesim: .refuse on: ok"));
  auto attaches = [&] {
    const auto lines = sim.lines();
    return std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.rfind("skypesim: attached", 0) == 0;
    });
  };
  const auto before = attaches();
  sim.write_line(".ring 51");
  ASSERT_TRUE(sim.wait_for("<- GET CALL 51 TYPE"));
  Sleep(2000);
  EXPECT_LE(attaches() - before, 6);
  sim.write_line(".refuse off");
  EXPECT_TRUE(sim.wait_for("-> CALLS 51", 1, 3000));
  EXPECT_TRUE(bridge.running());
}

TEST_F(EndToEnd, CallThroughTheClientAndReattachAfterItsRestart) {
  FakePanel panel(/*attach_on_discover=*/true);
  Process bridge("dialbridge.exe", {}, false);
  ASSERT_TRUE(PanelSees(panel, 0, 0));

  auto sim = std::make_unique<Process>("skypesim", std::vector<std::string>{"--stay"}, true);
  for (const char* query : {"<- SEARCH ACTIVECALLS", "<- GET MUTE", "<- GET USERSTATUS"})
    EXPECT_TRUE(sim->wait_for(query)) << query;
  // "MUTE OFF" asks for the call list once more; let that settle before the call.
  ASSERT_TRUE(sim->wait_for("-> CALLS ", 2));
  ASSERT_TRUE(PanelSees(panel, 1, 0));

  sim->write_line(".ring 77");
  EXPECT_TRUE(sim->wait_for("-> CALL 77 STATUS RINGING"));
  EXPECT_TRUE(sim->wait_for("<- GET CALL 77 TYPE"));
  EXPECT_TRUE(sim->wait_for("-> CALL 77 TYPE INCOMING_PSTN"));
  EXPECT_TRUE(PanelSees(panel, 1, 1));

  const size_t lists = sim->count("-> CALLS ");
  sim->write_line(".end 77");
  EXPECT_TRUE(sim->wait_for("<- SEARCH ACTIVECALLS", 3));
  EXPECT_TRUE(sim->wait_for("-> CALLS ", lists + 1));
  panel.clear();
  EXPECT_TRUE(PanelSees(panel, 1, 0));

  // The client dies in the middle of a call and comes back.
  sim->write_line(".ring 78");
  EXPECT_TRUE(sim->wait_for("-> CALL 78 TYPE INCOMING_PSTN"));
  EXPECT_TRUE(PanelSees(panel, 1, 1));
  sim.reset();
  panel.clear();
  EXPECT_TRUE(PanelSees(panel, 0, 1));
  sim = std::make_unique<Process>("skypesim", std::vector<std::string>{"--stay"}, true);
  for (const char* query : {"<- SEARCH ACTIVECALLS", "<- GET MUTE", "<- GET USERSTATUS"})
    EXPECT_TRUE(sim->wait_for(query)) << query;
  EXPECT_TRUE(sim->wait_for("-> CALLS "));
  panel.clear();
  EXPECT_TRUE(PanelSees(panel, 1, 0));
  EXPECT_TRUE(bridge.running());
}

}  // namespace
}  // namespace vz::bridge_test
