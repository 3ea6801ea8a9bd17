// When the station goes away, stopped or killed, every program on it ends, whatever it
// was doing: waiting for messages, waiting for a key, or in the middle of a send.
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

std::string vzctl_out(const std::string& args) {
  std::string out = run_vzctl(args).out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

struct Program {
  std::string what;
  std::unique_ptr<Process> process;
};

// Every kind of program, each busy with what it does most: the bridge with a handset
// whose key it has read, talking to skypesim; two windows that have exchanged a send;
// and one window in the middle of a send that is never answered. The window that never
// answers is stuck in its own procedure, not waiting for the station: it is kept in
// stuck, and only the others must end.
std::vector<Program> start_programs(std::unique_ptr<Process>& stuck) {
  std::vector<Program> all;
  std::string handset = vzctl_out("hid add --vid 0x062a --pid 0x9001");
  auto sim = std::make_unique<Process>("skypesim", std::vector<std::string>{"--stay"}, true);
  auto bridge = std::make_unique<Process>("dialbridge.exe", std::vector<std::string>{}, false);
  EXPECT_TRUE(sim->wait_for("<- GET USERSTATUS"));
  vzctl_out("hid key " + handset + " 34");
  EXPECT_TRUE(eventually([&] { return vzctl_out("hid reports " + handset) != ""; }));
  all.push_back({"skypesim", std::move(sim)});
  all.push_back({"dialbridge.exe", std::move(bridge)});

  auto first =
      std::make_unique<Process>("faults_bare_window", std::vector<std::string>{"one"}, true);
  EXPECT_TRUE(first->wait_for("ready"));
  auto second = std::make_unique<Process>("faults_bare_window",
                                          std::vector<std::string>{"two", "send", "one"}, true);
  EXPECT_TRUE(second->wait_for("ready"));
  stuck = std::make_unique<Process>("faults_bare_window", std::vector<std::string>{"four"}, true);
  EXPECT_TRUE(stuck->wait_for("ready"));
  auto sender = std::make_unique<Process>("faults_bare_window",
                                          std::vector<std::string>{"three", "stuck", "four"}, true);
  EXPECT_TRUE(sender->wait_for("ready"));
  all.push_back({"a window", std::move(first)});
  all.push_back({"a window that sent to it", std::move(second)});
  all.push_back({"a window whose send is never answered", std::move(sender)});
  return all;
}

class StationGone : public ::testing::TestWithParam<int> {};

TEST_P(StationGone, EveryProgramEnds) {
  OwnStation station;
  std::unique_ptr<Process> stuck;
  std::vector<Program> programs = start_programs(stuck);
  station.end(GetParam());
  for (Program& p : programs) {
    p.process->wait_exit(5000);
    EXPECT_EQ(p.process->pid(), -1) << p.what << " still runs";
  }
}

INSTANTIATE_TEST_SUITE_P(StoppedOrKilled, StationGone, ::testing::Values(0, SIGKILL),
                         [](const auto& info) { return info.param ? "Killed" : "Stopped"; });

}  // namespace
}  // namespace vz::test
