// CPU used by an idle station mirroring a private PulseAudio server (a handset and a
// card, both ways) over one minute.
#include <cstdio>
#include <filesystem>
#include <thread>

#include "bench_support.h"
#include "support/pulse_server.h"
#include "support/station.h"

namespace {

constexpr int kSeconds = 60;

}  // namespace

int main() {
  auto server = vz::bench::pulse_with_handset();
  // Without a server the run ends with status 0 and prints no figures.
  if (!server) return 0;
  vz::test::PrivateStation station({"--sound", "pulse", "--sound-server", server->address()});
  // The one-second pause puts the station's start-up work outside the measured minute.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double before = vz::bench::cpu_ns(station.pid());
  const double server_before = vz::bench::cpu_ns(server->pid());
  auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
  // The elapsed time is measured rather than assumed to be kSeconds, since the sleep can run over.
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double used = vz::bench::cpu_ns(station.pid()) - before;
  const double server_used = vz::bench::cpu_ns(server->pid()) - server_before;
  // The counters are in nanoseconds, so dividing by 1e9 gives CPU seconds, and dividing by wall
  // seconds and multiplying by 100 gives percent of one core: 30 ms of CPU over 60 s prints
  // 0.050%.
  std::printf(
      "idle station with the pulse backend: %.3f%% of one core over %.1f s (target: under "
      "0.1%%)\n",
      100.0 * used / 1e9 / wall, wall);
  std::printf("the pulseaudio server meanwhile: %.3f%%\n", 100.0 * server_used / 1e9 / wall);
  vz::test::stop_private_station();
  return 0;
}
