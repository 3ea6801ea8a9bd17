// Round trip of a cross-process SendMessageA beside a bare SOCK_SEQPACKET ping-pong
// between two processes, measured in the same run, and their ratio.
#include <sys/socket.h>

#include <cstdint>

#include "bench_support.h"
#include "windows.h"

namespace {

constexpr int kWarmup = 2000;
constexpr int kRounds = 20000;

using Clock = std::chrono::steady_clock;

double micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

std::vector<double> socket_ping_pong() {
  int s[2];
  ::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, s);
  char buf[128] = {};
  pid_t pid = ::fork();
  if (pid == 0) {
    for (int i = 0; i < kWarmup + kRounds; ++i) {
      if (::read(s[1], buf, sizeof buf) <= 0 || ::write(s[1], buf, 64) != 64) break;
    }
    ::_exit(0);
  }
  std::vector<double> us;
  for (int i = 0; i < kWarmup + kRounds; ++i) {
    auto t = Clock::now();
    if (::write(s[0], buf, 64) != 64 || ::read(s[0], buf, sizeof buf) <= 0) break;
    if (i >= kWarmup) us.push_back(micros(Clock::now() - t));
  }
  int status;
  ::waitpid(pid, &status, 0);
  ::close(s[0]);
  ::close(s[1]);
  return us;
}

LRESULT CALLBACK echo(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER + 1) return static_cast<LRESULT>(w + 1);
  if (m == WM_USER + 2) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

std::vector<double> send_round_trips() {
  int p[2];
  if (::pipe(p) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = echo;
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
  if (::read(p[0], &v, sizeof v) != sizeof v) return {};
  HWND target = reinterpret_cast<HWND>(v);
  std::vector<double> us;
  for (int i = 0; i < kWarmup + kRounds; ++i) {
    auto t = Clock::now();
    SendMessageA(target, WM_USER + 1, static_cast<WPARAM>(i), 0);
    if (i >= kWarmup) us.push_back(micros(Clock::now() - t));
  }
  PostMessageA(target, WM_USER + 2, 0, 0);
  int status;
  ::waitpid(pid, &status, 0);
  return us;
}

}  // namespace

int main() {
  pid_t station = vz::bench::start_station();
  // Interleave the two measurements so both see the same machine load.
  std::vector<double> sends, pings;
  for (int round = 0; round < 3; ++round) {
    auto s = send_round_trips();
    auto q = socket_ping_pong();
    sends.insert(sends.end(), s.begin(), s.end());
    pings.insert(pings.end(), q.begin(), q.end());
  }
  auto send = vz::bench::figures(sends);
  auto ping = vz::bench::figures(pings);
  std::printf("cross-process SendMessageA round trip: median %.1f us, p99 %.1f us\n",
              send.median_us, send.p99_us);
  std::printf("direct SOCK_SEQPACKET ping-pong:        median %.1f us, p99 %.1f us\n",
              ping.median_us, ping.p99_us);
  std::printf("ratio (median): %.2f  (target: within 1.5)\n", send.median_us / ping.median_us);
  vz::bench::stop_station(station);
  return 0;
}
