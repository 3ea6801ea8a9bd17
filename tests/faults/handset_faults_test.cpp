// Handsets that misbehave must not wear the bridge down: a storm of reports on some
// handsets leaves another's keys to reach the client, and handsets plugged and pulled
// as fast as the station allows leave no reader threads behind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "client/thread_queue.h"
#include "own_station.h"
#include "protocol/station_start.h"
#include "support/command.h"
#include "support/hid_records.h"
#include "support/process.h"
#include "support/station.h"
#include "support/temp_dir.h"

namespace vz::test {
namespace {

template <typename Req>
uint32_t call(const Req& req, typename Req::Reply& rep) {
  return client::ThreadQueue::current()->call(req, rep);
}

uint32_t plug_handset(uint16_t product) {
  proto::HidRecord added;
  return call(proto::HidAdd{handset(0x062a, product)}, added) == 0 ? added.id : 0;
}

void report(uint32_t device, uint8_t key) {
  proto::Empty e;
  call(proto::HidInput{device, {0, 0, 0, key, 0, 0, 0, 0, 0, 0, 0}}, e);
}

size_t threads_of(pid_t pid) {
  size_t n = 0;
  DIR* d = ::opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
  if (!d) return 0;
  while (dirent* e = ::readdir(d))
    if (e->d_name[0] != '.') ++n;
  ::closedir(d);
  return n;
}

// This program talks to the station itself, and a process keeps its first station: the
// suite shares one.
class HandsetFaults : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { station_ = new OwnStation; }
  static void TearDownTestSuite() {
    delete station_;
    station_ = nullptr;
  }
  static OwnStation* station_;
};
OwnStation* HandsetFaults::station_ = nullptr;

TEST_F(HandsetFaults, AQuietHandsetsKeyReachesTheClientWhileThreeOthersStorm) {
  uint32_t stormers[3];
  for (int i = 0; i < 3; ++i) ASSERT_NE(stormers[i] = plug_handset(0x9001), 0u);
  const uint32_t quiet = plug_handset(0x9002);
  ASSERT_NE(quiet, 0u);
  Process sim("skypesim", {"--stay"}, true);
  Process bridge("dialbridge.exe", {}, false);
  ASSERT_TRUE(sim.wait_for("<- GET USERSTATUS", 1, 15000));

  // Each storming handset presses and releases the key 1 as fast as the station takes
  // it: every report is a key for the bridge.
  std::atomic<bool> stop{false};
  std::vector<std::thread> storms;
  for (uint32_t d : stormers)
    storms.emplace_back([&stop, d] {
      for (uint64_t i = 0; !stop; ++i) report(d, i % 2 ? 0 : 35);
    });
  std::this_thread::sleep_for(std::chrono::seconds(3));
  report(quiet, 33);  // the key 9
  report(quiet, 0);
  EXPECT_TRUE(sim.wait_for("<- btn_released 9", 1, 8000))
      << "the quiet handset's key is buried behind the storm";
  stop = true;
  for (auto& t : storms) t.join();
  proto::HidRemoved removed;
  for (uint32_t d : {stormers[0], stormers[1], stormers[2], quiet})
    call(proto::HidRemove{d, 0, 0}, removed);
}

TEST_F(HandsetFaults, HandsetsPluggedAndPulledFastLeaveNoReadersBehind) {
  Process sim("skypesim", {"--stay"}, true);
  Process bridge("dialbridge.exe", {}, false);
  ASSERT_TRUE(sim.wait_for("<- GET USERSTATUS", 1, 15000));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const size_t baseline = threads_of(bridge.pid());
  // Each handset stays long enough for the bridge to list it and start its reader.
  for (int round = 0; round < 300; ++round) {
    const uint32_t id = plug_handset(0x9001);
    ASSERT_NE(id, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    if (round % 3 == 0) report(id, 34);
    proto::HidRemoved removed;
    ASSERT_EQ(call(proto::HidRemove{id, 0, 0}, removed), 0u);
  }
  // While the bridge's window works through the arrivals and removals, it makes a
  // reader for each handset it lists; every one ends with its handset, whatever the
  // window is still busy with, so they never pile up.
  size_t most = 0;
  for (int i = 0; i < 100; ++i) {
    most = std::max(most, threads_of(bridge.pid()));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_LE(most, baseline + 8) << "threads at most, " << baseline << " before";
  // And the bridge serves a handset plugged in now, once it has caught up.
  const uint32_t id = plug_handset(0x9001);
  EXPECT_TRUE(eventually(
      [&] {
        report(id, 34);  // the key 5
        report(id, 0);
        return sim.has_line("<- btn_released 5");
      },
      30000));
}

}  // namespace
}  // namespace vz::test
