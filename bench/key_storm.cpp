// A quiet handset beside three storming ones: three handsets send 10,000 input reports a
// second between them, each report a press or a release of the key 1, while a fourth
// handset presses the key 9 now and then. Timed: from the fourth's report to its command
// ("btn_released 9") arriving at the client, a window of this process that attaches when
// the bridge discovers it. The same presses are timed with no storm first, in the same
// run. Target: every press of the fourth within 100 ms of its report while the others storm.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "key_client.h"
#include "windows.h"

namespace {

using Clock = std::chrono::steady_clock;
using vz::bench::micros;

int g_presses = 40;  // the first argument, when given
constexpr int kStormers = 3;
constexpr int kReportsPerSecond = 10'000;  // the three together
constexpr uint8_t kStormKey = 35;          // the key 1
constexpr uint8_t kQuietKey = 33;          // the key 9
constexpr const char kQuietCommand[] = "btn_released 9";

// One storming handset: presses and releases, paced to its share of the reports.
void storm(unsigned device, std::atomic<bool>& stop) {
  const auto gap = std::chrono::nanoseconds(1'000'000'000LL * kStormers / kReportsPerSecond);
  auto next = Clock::now();
  for (uint64_t i = 0; !stop; ++i) {
    vz::bench::inject_key(device, i % 2 ? 0 : kStormKey);
    next += gap;
    std::this_thread::sleep_until(next);
  }
}

// Milliseconds from each quiet press to its command at the client; -1 for none in 10 s.
std::vector<double> time_quiet_presses(unsigned device) {
  using namespace vz::bench::key_client;
  std::vector<double> ms;
  for (int i = 0; i < g_presses; ++i) {
    const int before = g_focus_count;
    const auto start = Clock::now();
    vz::bench::inject_key(device, kQuietKey);
    {
      std::unique_lock lock(g_mu);
      if (g_arrived.wait_for(lock, std::chrono::seconds(10),
                             [&] { return g_focus_count > before; }))
        ms.push_back(micros(g_last_focus - start) / 1000);
      else
        ms.push_back(-1);
    }
    vz::bench::inject_key(device, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ms;
}

void print(const char* what, std::vector<double> ms) {
  const auto lost = std::count(ms.begin(), ms.end(), -1.0);
  std::erase(ms, -1.0);
  if (ms.empty()) {
    std::printf("%s: no press arrived\n", what);
    return;
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%s: median %7.2f ms, p99 %7.2f ms, worst %7.2f ms, %zd of %d not arrived\n", what,
              ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back(), lost, g_presses);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) g_presses = std::max(1, std::atoi(argv[1]));
  vz::bench::start_station();
  unsigned stormers[kStormers];
  for (unsigned& d : stormers)
    if (!(d = vz::bench::add_handset())) return 1;
  const unsigned quiet = vz::bench::add_handset("0x9002");
  if (!quiet) return 1;

  vz::bench::key_client::g_watched = kQuietCommand;
  vz::bench::KeyClient client;
  client.Start();
  const pid_t bridge = vz::bench::start_program("dialbridge.exe");
  std::this_thread::sleep_for(std::chrono::seconds(2));  // attached, first queries answered

  print("quiet handset, no storm        ", time_quiet_presses(quiet));
  std::atomic<bool> stop{false};
  std::vector<std::thread> storms;
  for (unsigned d : stormers) storms.emplace_back([&, d] { storm(d, stop); });
  std::this_thread::sleep_for(std::chrono::seconds(2));  // a backlog would have built by now
  print("quiet handset, three storming  ", time_quiet_presses(quiet));
  stop = true;
  for (auto& t : storms) t.join();
  std::printf("target: every quiet press within 100 ms while the others storm\n");

  ::kill(bridge, SIGKILL);
  client.Stop();
  vz::bench::stop_station(0);
  return 0;
}
