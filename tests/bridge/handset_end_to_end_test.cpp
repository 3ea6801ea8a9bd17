// A whole call with real processes and a virtual handset: the station, skypesim,
// dialbridge.exe, and handsets added, pressed, pulled and plugged through vzctl.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>

#include "fixture.h"
#include "support/process.h"

namespace vz::bridge_test {
namespace {

using vz::test::Process;

constexpr uint32_t kAttachedWithHandset = 0x101;
// How long a step across the processes may take: a plugged handset is listed, opened and
// read by a new reader thread, which under the sanitizers on a busy machine takes seconds.
constexpr int kSlowMs = 8000;

// What vzctl printed, without its last line break.
std::string vzctl(const std::string& args) {
  std::string out = vz::test::run_vzctl(args).out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The last output report written to a handset, as hex; empty when none.
std::string last_report(const std::string& id) {
  std::string all = vzctl("hid reports " + id);
  auto cut = all.rfind('\n');
  return cut == std::string::npos ? all : all.substr(cut + 1);
}

class HandsetEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { static vz::test::PrivateStation station; }

  void TearDown() override {
    for (const auto& id : handsets_) vzctl("hid remove " + id);
    // The next test's bridge may start only once the station has let this one's
    // single-instance name go.
    EXPECT_TRUE(vz::test::eventually([] {
      HANDLE h = OpenSemaphoreA(0, FALSE, "QXN_PCSKYPE");
      if (h) CloseHandle(h);
      return h == nullptr;
    }));
  }

  std::string AddHandset() {
    handsets_.push_back(vzctl("hid add --vid 0x062a --pid 0x9001"));
    return handsets_.back();
  }

  void Press(const std::string& id, int code) {
    vzctl("hid key " + id + " " + std::to_string(code));
  }

  bool PanelSees(FakePanel& panel, int state) {
    const std::string line =
        "status " + hex(kAttachedWithHandset) + " " + hex((uint32_t(state) << 24) | 0xFF);
    return vz::test::eventually(
        [&] {
          Texts all = panel.received();
          return std::find(all.begin(), all.end(), line) != all.end();
        },
        kSlowMs);
  }

  // The bridge's start-up queries are answered: the first list of calls, and the second
  // one that "MUTE OFF" asks for. A call that rang before that second list came back
  // would be listed there and taken for one in progress.
  static void WaitForStartUpQueries(Process& sim) {
    ASSERT_TRUE(sim.wait_for("<- GET USERSTATUS"));
    ASSERT_TRUE(sim.wait_for("-> MUTE OFF"));
    ASSERT_TRUE(sim.wait_for("<- SEARCH ACTIVECALLS", 2));
    ASSERT_TRUE(sim.wait_for("-> CALLS ", 2));
  }

  // What the client and the panel saw, for a failure's message.
  static std::string Transcript(Process& sim, FakePanel& panel) {
    std::string all;
    for (const auto& l : sim.lines()) all += l + "\n";
    for (const auto& l : panel.received()) all += "panel: " + l + "\n";
    return all;
  }

  bool ReportIs(const std::string& id, const std::string& prefix) {
    return vz::test::eventually([&] { return last_report(id).rfind(prefix, 0) == 0; }, kSlowMs);
  }

  std::vector<std::string> handsets_;
};

TEST_F(HandsetEndToEnd, AWholeCallFromTheHandset) {
  std::string first = AddHandset();
  FakePanel panel(/*attach_on_discover=*/true);
  Process bridge("dialbridge.exe", {}, false);
  Process sim("skypesim", {"--stay"}, true);
  ASSERT_NO_FATAL_FAILURE(WaitForStartUpQueries(sim));
  ASSERT_TRUE(PanelSees(panel, 0));

  // An incoming call rings: state 1, and the handset is told (no mute light, ring tone 0).
  sim.write_line(".ring 1218");
  ASSERT_TRUE(PanelSees(panel, 1));
  EXPECT_TRUE(ReportIs(first, "00400000"));
  EXPECT_EQ(last_report(first).size(), 42u);  // the handset's 21-byte output report

  Press(first, 27);  // answer
  EXPECT_TRUE(sim.wait_for("<- SET CALL 1218 STATUS INPROGRESS"));
  ASSERT_TRUE(PanelSees(panel, 6));
  Press(first, 34);  // the digit 5
  EXPECT_TRUE(sim.wait_for("<- SET CALL 1218 DTMF 5"));
  Press(first, 21);  // mute: the client mutes and the mute light goes on
  EXPECT_TRUE(sim.wait_for("<- SET MUTE ON"));
  EXPECT_TRUE(ReportIs(first, "00400600"));
  // The panel has seen talking and standby before: only statuses from now on count.
  panel.clear();
  Press(first, 21);  // and off again
  EXPECT_TRUE(sim.wait_for("<- SET MUTE OFF"));
  ASSERT_TRUE(PanelSees(panel, 6)) << Transcript(sim, panel);
  panel.clear();
  Press(first, 22);  // hang up
  EXPECT_TRUE(sim.wait_for("<- hook on"));
  ASSERT_TRUE(PanelSees(panel, 0)) << Transcript(sim, panel);

  // The ring-tone key in standby steps the tone in the reports and the registry.
  Press(first, 26);
  EXPECT_TRUE(ReportIs(first, "00400001"));
  EXPECT_TRUE(vz::test::eventually(
      [] { return vzctl("reg get 'HKCU\\Software\\VEDEVI\\VID_IDORA_R58' RingTone") == "1"; }));
}

TEST_F(HandsetEndToEnd, APulledHandsetComesBackAndTwoHandsetsHearEveryReport) {
  std::string first = AddHandset();
  FakePanel panel(/*attach_on_discover=*/true);
  Process bridge("dialbridge.exe", {}, false);
  Process sim("skypesim", {"--stay"}, true);
  ASSERT_NO_FATAL_FAILURE(WaitForStartUpQueries(sim));
  sim.write_line(".ring 3001");
  ASSERT_TRUE(PanelSees(panel, 1)) << Transcript(sim, panel);
  Press(first, 27);
  ASSERT_TRUE(PanelSees(panel, 6)) << Transcript(sim, panel);

  // Pulled mid-call, without a removal request, then plugged back in.
  vzctl("hid remove " + first);
  handsets_.clear();
  std::string again = AddHandset();
  ASSERT_TRUE(vz::test::eventually(
      [&] { return vzctl("hid list").find("open=2") != std::string::npos; }, kSlowMs))
      << vzctl("hid list");  // the registry's handle and the new reader's
  Press(again, 33);
  EXPECT_TRUE(sim.wait_for("<- SET CALL 3001 DTMF 9")) << [&] {
    std::string all;
    for (const auto& l : sim.lines()) all += l + "\n";
    return all + vzctl("hid list");
  }();

  // A second handset: both get every status report.
  std::string second = AddHandset();
  ASSERT_TRUE(vz::test::eventually(
      [&] {
        std::string list = vzctl("hid list");
        return std::count(list.begin(), list.end(), '\n') == 1 &&
               list.find("open=1") == std::string::npos;
      },
      kSlowMs))
      << vzctl("hid list");
  Press(second, 21);  // mute from the second handset
  EXPECT_TRUE(sim.wait_for("<- SET MUTE ON"));
  EXPECT_TRUE(ReportIs(again, "00400600"));
  EXPECT_TRUE(ReportIs(second, "00400600"));
  Press(again, 21);
  EXPECT_TRUE(sim.wait_for("<- SET MUTE OFF"));
  Press(second, 22);
  EXPECT_TRUE(sim.wait_for("<- hook on"));
  EXPECT_TRUE(PanelSees(panel, 0));
}

}  // namespace
}  // namespace vz::bridge_test
