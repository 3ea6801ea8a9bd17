// CPU used by an idle baresip-client over one minute: attached to the bridge (with a
// handset) and connected to a real baresip, no call. Target: under 0.1% of one core.
#include <fcntl.h>
#include <signal.h>

#include <cstdio>
#include <string>
#include <thread>

#include "bench_support.h"
#include "support/sip_fixture.h"

namespace {

constexpr int kSeconds = 60;

}  // namespace

int main() {
  pid_t station = vz::bench::start_station();
  if (!vz::bench::add_handset()) return 1;
  vz::sip_test::Baresip baresip("1001");
  pid_t bridge = vz::bench::start_program("dialbridge.exe");
  pid_t client = ::fork();
  if (client == 0) {
    std::string exe = vz::bench::bin_dir() + "/baresip-client";
    std::string connect = "127.0.0.1:" + std::to_string(baresip.control_port());
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::execl(exe.c_str(), "baresip-client", "--connect", connect.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::this_thread::sleep_for(std::chrono::seconds(3));  // attached and connected
  long before = vz::bench::cpu_ticks(client);
  auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
  long after = vz::bench::cpu_ticks(client);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double cpu = static_cast<double>(after - before) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  std::printf(
      "idle baresip-client: %.3f s of CPU in %.1f s = %.3f%% of one core (target: under 0.1%%)\n",
      cpu, wall, 100.0 * cpu / wall);
  for (pid_t pid : {client, bridge}) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
  vz::bench::stop_station(station);
  return 0;
}
