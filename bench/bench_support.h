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
