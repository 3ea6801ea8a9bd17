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

// A forked child echoes 64 bytes back for each packet while the parent times each write-then-read;
// SOCK_SEQPACKET keeps message boundaries, so each read returns exactly one packet.
std::vector<double> socket_ping_pong() {
  int s[2];
  ::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, s);
  char buf[128] = {};
  pid_t pid = ::fork();
  if (pid == 0) {
    for (int i = 0; i < kWarmup + kRounds; ++i) {
      // The child stops on end of file or a short write, so it still exits if the parent breaks
      // off early.
      if (::read(s[1], buf, sizeof buf) <= 0 || ::write(s[1], buf, 64) != 64) break;
    }
    ::_exit(0);
  }
  std::vector<double> us;
  for (int i = 0; i < kWarmup + kRounds; ++i) {
    auto t = Clock::now();
    if (::write(s[0], buf, 64) != 64 || ::read(s[0], buf, sizeof buf) <= 0) break;
    // The first kWarmup round trips are not kept, so each call returns at most 20000 samples.
    if (i >= kWarmup) us.push_back(micros(Clock::now() - t));
  }
  // The child is reaped before both socket ends are closed.
  int status;
  ::waitpid(pid, &status, 0);
  ::close(s[0]);
  ::close(s[1]);
  return us;
}

}  // namespace

int main() {
  pid_t station = vz::bench::start_station();
  // Interleave the two measurements so both see the same machine load.
  std::vector<double> sends, pings;
  // Three alternating rounds each pool up to 60000 samples per kind before the medians are taken.
  for (int round = 0; round < 3; ++round) {
    auto s = vz::bench::send_round_trips(kWarmup, kRounds);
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
  // A ratio above 1 is the cost SendMessageA adds over the bare socket round trip.
  std::printf("ratio (median): %.2f  (target: within 1.5)\n", send.median_us / ping.median_us);
  vz::bench::stop_station(station);
  return 0;
}
