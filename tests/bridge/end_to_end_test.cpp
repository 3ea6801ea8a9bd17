// The real programs against the private station: dialbridge.exe, skypesim, and a test
// window playing the panel that reads the handset state from the bridge's status words.
#include <algorithm>

#include "fixture.h"
#include "support/process.h"

namespace vz::bridge_test {
namespace {

using vz::test::Process;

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
