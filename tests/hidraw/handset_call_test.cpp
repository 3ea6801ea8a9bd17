// A whole call from a handset on a kernel node (a fake one, over FUSE), with the real
// programs: the station mirrors the node, the bridge finds the handset and reads its
// keys, skypesim is the client. Its light follows the mute; pulled mid-call and plugged
// back in, it goes on with the same call.
#include <algorithm>

#include "hidraw_fixture.h"
#include "support/process.h"

namespace vz::test {
namespace {

using Bytes = std::vector<uint8_t>;

// A plugged handset is listed, opened and read by a new reader thread: under the
// sanitizers on a busy machine that takes seconds.
constexpr int kSlowMs = 8000;

class HandsetOnANode : public HidrawTest {
 protected:
  // A key pressed and let go, as the handset's node hands out its reports.
  void Press(const std::string& node, uint8_t key) {
    Bytes report(10, 0);
    report[2] = key;
    fake_nodes().send(node, report);
    fake_nodes().send(node, Bytes(10, 0));
  }
  // Whether the handset's latest status report starts with these bytes, within kSlowMs.
  bool LightIs(const std::string& node, Bytes start) {
    return eventually(
        [&] {
          auto written = fake_nodes().written(node);
          return !written.empty() && written.back().size() == 21 &&
                 std::equal(start.begin(), start.end(), written.back().begin());
        },
        kSlowMs);
  }
  // Whether the bridge holds the node's device open twice (its registry and its reader).
  bool BridgeReads(const std::string& node) {
    return eventually(
        [&] {
          auto d = mirrored(node, 1, 0);
          return d.size() == 1 && d[0].open_handles == 2;
        },
        kSlowMs);
  }
};

TEST_F(HandsetOnANode, DrivesACallFollowsTheMuteAndSurvivesAPullMidCall) {
  std::string node = plug(fake_handset(0x9020));
  ASSERT_EQ(mirrored(node).size(), 1u);
  Process bridge("dialbridge.exe", {}, false);
  Process sim("skypesim", {"--stay"}, true);
  ASSERT_TRUE(sim.wait_for("<- GET USERSTATUS"));
  ASSERT_TRUE(sim.wait_for("<- SEARCH ACTIVECALLS", 2));
  ASSERT_TRUE(sim.wait_for("-> CALLS ", 2));
  ASSERT_TRUE(BridgeReads(node));

  // Ringing once the bridge knows the call is incoming: it tells the handset so.
  const size_t told = fake_nodes().written(node).size();
  sim.write_line(".ring 1218");
  ASSERT_TRUE(sim.wait_for("<- GET CALL 1218 TYPE"));
  ASSERT_TRUE(eventually([&] { return fake_nodes().written(node).size() > told; }, kSlowMs));
  EXPECT_TRUE(LightIs(node, {0x00, 0x40, 0x00}));
  Press(node, 27);  // answer
  ASSERT_TRUE(sim.wait_for("<- SET CALL 1218 STATUS INPROGRESS"));
  Press(node, 21);  // mute: the client mutes and the light goes on
  EXPECT_TRUE(sim.wait_for("<- SET MUTE ON"));
  EXPECT_TRUE(LightIs(node, {0x00, 0x40, 0x06}));
  Press(node, 21);  // and off
  EXPECT_TRUE(sim.wait_for("<- SET MUTE OFF"));
  EXPECT_TRUE(LightIs(node, {0x00, 0x40, 0x00}));

  // A digit, then the handset pulled mid-call. The pull waits for the digit to reach the
  // call: as on Windows, input the reader has not taken yet goes with the device.
  Press(node, 34);
  EXPECT_TRUE(sim.wait_for("<- SET CALL 1218 DTMF 5"));
  pull(node);
  EXPECT_TRUE(unmirrored(node));

  // Plugged back in: the bridge reads it again, tells it how the call stands, and its
  // keys go on with the same call.
  node = plug(fake_handset(0x9020));
  ASSERT_EQ(mirrored(node).size(), 1u);
  ASSERT_TRUE(BridgeReads(node));
  EXPECT_TRUE(LightIs(node, {0x00, 0x40, 0x00}));
  Press(node, 33);
  EXPECT_TRUE(sim.wait_for("<- SET CALL 1218 DTMF 9"));
  Press(node, 21);
  EXPECT_TRUE(sim.wait_for("<- SET MUTE ON", 2));
  EXPECT_TRUE(LightIs(node, {0x00, 0x40, 0x06}));
  Press(node, 21);
  EXPECT_TRUE(sim.wait_for("<- SET MUTE OFF", 2));
  EXPECT_TRUE(LightIs(node, {0x00, 0x40, 0x00}));
  Press(node, 22);  // hang up
  EXPECT_TRUE(sim.wait_for("<- hook on"));
}

}  // namespace
}  // namespace vz::test
