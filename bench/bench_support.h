// Small helpers shared by the benchmarks: a private station, handsets and latency
// figures. What tests need as well comes from their support library.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/thread_queue.h"
#include "support/station.h"

namespace vz::bench {

// The benchmark's private station (shared with the tests' support); returns its pid.
inline pid_t start_station() {
  static vz::test::PrivateStation station;
  return station.pid();
}

inline void stop_station(pid_t) {
  vz::test::stop_private_station();
}

using vz::test::bin_dir;

struct Figures {
  double median_us;
  double p99_us;
};

inline Figures figures(std::vector<double> us) {
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[us.size() * 99 / 100]};
}

// Adds a virtual handset through vzctl; returns its device id, 0 on failure.
inline unsigned add_handset(const char* pid = "0x9001") {
  auto added = vz::test::run_vzctl(std::string("hid add --vid 0x062a --pid ") + pid);
  unsigned device = 0;
  if (added.code != 0 || std::sscanf(added.out.c_str(), "%u", &device) != 1) return 0;
  return device;
}

// One input report with key in byte 3, straight to the station (no process started).
inline void inject_key(uint32_t device, uint8_t key) {
  vz::proto::HidInput req;
  req.id = device;
  req.report.assign(11, 0);
  req.report[3] = key;
  vz::proto::Empty e;
  if (uint32_t err = vz::client::ThreadQueue::current()->call(req, e))
    std::fprintf(stderr, "inject: error %u\n", err);
}

// User plus system time of a process, in clock ticks; -1 when it cannot be read.
inline long cpu_ticks(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return -1;
  char buf[1024];
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = 0;
  // Fields after the command name (which may hold spaces) start after the last ')'.
  const char* p = std::strrchr(buf, ')');
  long utime = 0, stime = 0;
  if (!p || std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime,
                        &stime) != 2)
    return -1;
  return utime + stime;
}

inline long rss_kib(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/status";
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1) break;
  std::fclose(f);
  return kib;
}

}  // namespace vz::bench
