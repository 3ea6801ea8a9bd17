// A hostile program of the same user must not cut the bridge off from its client: after
// each attack the client's call still reaches the bridge and the bridge's question still
// reaches the client.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "own_station.h"
#include "protocol/station_start.h"
#include "support/command.h"
#include "support/process.h"
#include "support/station.h"
#include "support/temp_dir.h"

namespace vz::test {
namespace {

using Args = std::vector<std::string>;

struct Attack {
  const char* name;
  std::vector<Args> before;  // hostile programs started before the bridge and the client
  std::vector<Args> after;   // and once the bridge has attached
};

// Each hostile program is started and left running (holding what it made) until the
// row ends.
bool start_hostile(const std::vector<Args>& all, std::vector<std::unique_ptr<Process>>& running) {
  for (const Args& args : all) {
    running.push_back(std::make_unique<Process>("faults_hostile", args, true));
    if (!running.back()->wait_for("done", 1, 20000)) return false;
  }
  return true;
}

// Six processes full of windows take the sanitized builds a while to list.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kAttachMs = 60000;
#else
constexpr int kAttachMs = 15000;
#endif

class BridgeLink : public ::testing::TestWithParam<Attack> {};

TEST_P(BridgeLink, TheClientAndTheBridgeStillHearEachOther) {
  const Attack& attack = GetParam();
  OwnStation station;
  run_vzctl("hid add --vid 0x062a --pid 0x9001");
  std::vector<std::unique_ptr<Process>> hostile;
  ASSERT_TRUE(start_hostile(attack.before, hostile));
  Process sim("skypesim", {"--stay"}, true);
  Process bridge("dialbridge.exe", {}, false);
  ASSERT_TRUE(sim.wait_for("<- GET USERSTATUS", 1, kAttachMs)) << "the bridge never attached";
  ASSERT_TRUE(start_hostile(attack.after, hostile));

  // The client tells the bridge of a call, and the bridge asks the client about it.
  sim.write_line(".ring 4242");
  EXPECT_TRUE(sim.wait_for("<- GET CALL 4242 TYPE", 1, 8000)) << "the bridge no longer hears";
  hostile.clear();
}

TEST(BridgeLinkRefused, ABridgeTheClientRefusedAttachesOnceItIsAllowed) {
  OwnStation station;
  run_vzctl("hid add --vid 0x062a --pid 0x9001");
  Process sim("skypesim", {"--stay", "--refuse-attach"}, true);
  Process bridge("dialbridge.exe", {}, false);
  ASSERT_TRUE(eventually(
      [&] {
        for (const std::string& line : sim.lines())
          if (line.starts_with("skypesim: refused to attach")) return true;
        return false;
      },
      15000));
  sim.write_line(".refuse off");
  EXPECT_TRUE(sim.wait_for("<- GET USERSTATUS", 1, 8000)) << "the bridge never attached";
}

// Six programs each at the bound of what one may hold, with the longest titles.
std::vector<Args> six_window_floods() {
  return std::vector<Args>(6, Args{"windows", "254"});
}

const Attack kAttacks[] = {
    {"a holder shuts down its end of the bridge's queue", {}, {{"cut", "TDialbridgeForm"}}},
    {"a forged ThreadGone for the client in the bridge's queue",
     {},
     {{"forge-gone", "TDialbridgeForm", "vzSkypeSimApi"}}},
    {"six processes full of windows with 64 KiB titles", six_window_floods(), {}},
};

INSTANTIATE_TEST_SUITE_P(Attacks, BridgeLink, ::testing::ValuesIn(kAttacks), [](const auto& row) {
  std::string name;
  for (const char* c = row.param.name; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
});

}  // namespace
}  // namespace vz::test
