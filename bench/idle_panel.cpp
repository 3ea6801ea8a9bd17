// CPU and memory of an idle panel linked to its bridge with one handset, over one
// minute. The panel is started without arguments, so it starts the bridge itself.
#include <signal.h>

#include <cstdio>
#include <string>
#include <thread>

#include "bench_support.h"
#include "windows.h"

namespace {

constexpr int kSeconds = 60;

}  // namespace

int main() {
  pid_t station = vz::bench::start_station();
  if (!vz::bench::add_handset()) return 1;
  const pid_t panel = vz::bench::start_program("dialbridge_ui.exe");
  std::this_thread::sleep_for(std::chrono::seconds(4));  // started the bridge and linked
  const pid_t bridge = vz::bench::window_process("TDialbridgeForm");
  if (!bridge) std::fprintf(stderr, "idle_panel: the panel did not start the bridge\n");
  const long before = vz::bench::cpu_ticks(panel);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
  const long after = vz::bench::cpu_ticks(panel);
  const long rss = vz::bench::rss_kib(panel);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu =
      static_cast<double>(after - before) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  std::printf(
      "idle panel linked to a bridge with a handset: %.3f s of CPU in %.1f s = %.2f%% of one "
      "core (target: under 1%%), RSS %.1f MiB (target: under 16 MiB)\n",
      cpu, wall, 100.0 * cpu / wall, static_cast<double>(rss) / 1024.0);
  ::kill(panel, SIGTERM);
  int status;
  ::waitpid(panel, &status, 0);
  if (bridge) ::kill(bridge, SIGTERM);
  vz::bench::stop_station(station);
  return 0;
}
