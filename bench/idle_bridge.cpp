// CPU used by an idle bridge serving four handsets, over one minute.
#include <signal.h>

#include <cstdio>
#include <string>
#include <thread>

#include "bench_support.h"

namespace {

constexpr int kHandsets = 4;
constexpr int kSeconds = 60;

}  // namespace

int main() {
  pid_t station = vz::bench::start_station();
  for (int i = 0; i < kHandsets; ++i) {
    // Builds the strings "0x9001" through "0x9004", one distinct pid per handset.
    std::string pid = "0x" + std::to_string(9001 + i);
    if (!vz::bench::add_handset(pid.c_str())) return 1;
  }
  // The child execs the bridge directly, so the pid that cpu_ticks samples is the bridge itself; a
  // failed exec exits with 127.
  pid_t bridge = ::fork();
  if (bridge == 0) {
    std::string exe = vz::bench::bin_dir() + "/dialbridge.exe";
    ::execl(exe.c_str(), "dialbridge.exe", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::this_thread::sleep_for(std::chrono::seconds(3));  // let it find the handsets
  // Sampling starts only after the warm-up, so discovering the handsets is not counted.
  long before = vz::bench::cpu_ticks(bridge);
  auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
  long after = vz::bench::cpu_ticks(bridge);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Ticks over ticks per second give seconds; for example, 30 ticks at 100 per second is 0.3 s, or
  // 0.5% of 60 s.
  double cpu = static_cast<double>(after - before) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  std::printf(
      "idle bridge with %d handsets: %.3f s of CPU in %.1f s = %.2f%% of one core (target: under "
      "1%%)\n",
      kHandsets, cpu, wall, 100.0 * cpu / wall);
  ::kill(bridge, SIGTERM);
  // Waiting reaps the bridge before the station is stopped.
  int status;
  ::waitpid(bridge, &status, 0);
  vz::bench::stop_station(station);
  return 0;
}
