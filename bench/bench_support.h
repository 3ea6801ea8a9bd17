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
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/thread_queue.h"
#include "support/pulse_server.h"
#include "support/station.h"
#include "windows.h"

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

namespace detail {
inline LRESULT CALLBACK echo(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER + 1) return static_cast<LRESULT>(w + 1);
  if (m == WM_USER + 2) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}
}  // namespace detail

// Round trips of SendMessageA to a window of a forked process, in microseconds, the
// first `warmup` left out: the yardstick of cross-process latency.
inline std::vector<double> send_round_trips(int warmup, int rounds) {
  int p[2];
  if (::pipe(p) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = detail::echo;
    wc.lpszClassName = "BenchEcho";
    RegisterClassA(&wc);
    HWND h = CreateWindowExA(0, "BenchEcho", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    auto v = reinterpret_cast<uintptr_t>(h);
    if (::write(p[1], &v, sizeof v) != sizeof v) ::_exit(1);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    ::_exit(0);
  }
  uintptr_t v = 0;
  std::vector<double> us;
  if (::read(p[0], &v, sizeof v) == sizeof v) {
    HWND target = reinterpret_cast<HWND>(v);
    for (int i = 0; i < warmup + rounds; ++i) {
      auto t = std::chrono::steady_clock::now();
      SendMessageA(target, WM_USER + 1, static_cast<WPARAM>(i), 0);
      if (i >= warmup)
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t)
                         .count());
    }
    PostMessageA(target, WM_USER + 2, 0, 0);
  }
  ::close(p[0]);
  ::close(p[1]);
  int status;
  ::waitpid(pid, &status, 0);
  return us;
}

// Starts a program of the build's bin folder with no arguments; returns its pid.
inline pid_t start_program(const char* name) {
  pid_t pid = ::fork();
  if (pid == 0) {
    std::string exe = bin_dir() + "/" + name;
    ::execl(exe.c_str(), name, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

// The process owning the first window of a class; 0 when there is none.
inline pid_t window_process(const char* window_class) {
  DWORD pid = 0;
  if (HWND w = FindWindowA(window_class, nullptr)) GetWindowThreadProcessId(w, &pid);
  return static_cast<pid_t>(pid);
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

// Nanoseconds the threads of a process have run on a CPU (finer than its clock ticks,
// which at 0.1% of a core over a minute would count six).
inline double cpu_ns(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  double total = 0;
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    FILE* f = std::fopen((task.path().string() + "/schedstat").c_str(), "r");
    if (!f) continue;
    unsigned long long ns = 0;
    if (std::fscanf(f, "%llu", &ns) == 1) total += static_cast<double>(ns);
    std::fclose(f);
  }
  return total;
}

// A private PulseAudio with a handset and a card (PulseServer::add_handset_and_card),
// or null after saying why the benchmark is skipped.
inline std::unique_ptr<vz::test::PulseServer> pulse_with_handset() {
  auto server = std::make_unique<vz::test::PulseServer>();
  if (server->running() && server->add_handset_and_card()) return server;
  std::printf("skipped: no private PulseAudio here: %s\n", server->why().c_str());
  return nullptr;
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
