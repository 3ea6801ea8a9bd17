// Small helpers shared by the benchmarks: a private station and latency figures.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/thread_queue.h"

namespace vz::bench {

inline std::string bin_dir() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string path(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return path.substr(0, path.rfind('/'));
}

// Starts a station in a fresh directory for this benchmark run; returns its pid.
inline pid_t start_station() {
  char tmpl[] = "/tmp/vz-bench.XXXXXX";
  if (!::mkdtemp(tmpl)) std::exit(1);
  ::setenv("VEDAZAZE_STATION", tmpl, 1);
  std::string exe = bin_dir() + "/vz-station";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(exe.c_str(), "vz-station", "--dir", tmpl, "--persistent", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string sock = std::string(tmpl) + "/station.sock";
  for (int i = 0; i < 500 && ::access(sock.c_str(), F_OK) != 0; ++i) ::usleep(10000);
  return pid;
}

inline void stop_station(pid_t pid) {
  ::kill(pid, SIGTERM);
  int status;
  ::waitpid(pid, &status, 0);
}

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
  std::string cmd = bin_dir() + "/vzctl hid add --vid 0x062a --pid " + pid;
  FILE* p = ::popen(cmd.c_str(), "r");
  unsigned device = 0;
  if (!p) return 0;
  if (std::fscanf(p, "%u", &device) != 1) device = 0;
  ::pclose(p);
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
