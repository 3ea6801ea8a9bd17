// CPU used by an idle station mirroring four handsets on kernel hidraw nodes (fake ones,
// served through FUSE by this process) while the bridge reads them, over one minute.
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "bench_support.h"
#include "support/fake_hidraw.h"

namespace {

constexpr int kHandsets = 4;
constexpr int kSeconds = 60;

double percent_of_core(double ns, double wall_s) {
  return 100.0 * ns / 1e9 / wall_s;
}

}  // namespace

int main() {
  vz::test::FakeHidraw fake;  // before any thread: its mounts stay this process's
  if (!fake.usable()) {
    std::printf("skipped: no fake hidraw nodes here: %s\n", fake.why().c_str());
    return 0;
  }
  for (int i = 0; i < kHandsets; ++i)
    fake.plug(vz::test::fake_handset(static_cast<uint16_t>(0x9001 + i)), /*announce=*/false);
  vz::test::PrivateStation station(fake.station_args());
  pid_t bridge = vz::bench::start_program("dialbridge.exe");
  std::this_thread::sleep_for(std::chrono::seconds(3));  // let it find the handsets

  const double station_before = vz::bench::cpu_ns(station.pid());
  const double bridge_before = vz::bench::cpu_ns(bridge);
  auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double station_ns = vz::bench::cpu_ns(station.pid()) - station_before;
  const double bridge_ns = vz::bench::cpu_ns(bridge) - bridge_before;
  std::printf(
      "idle station with %d handsets on hidraw nodes: %.2f%% of one core over %.1f s (target: "
      "under 0.1%%)\n",
      kHandsets, percent_of_core(station_ns, wall), wall);
  std::printf("the bridge meanwhile: %.2f%%\n", percent_of_core(bridge_ns, wall));
  ::kill(bridge, SIGTERM);
  int status;
  ::waitpid(bridge, &status, 0);
  vz::test::stop_private_station();
  return 0;
}
