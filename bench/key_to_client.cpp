// From an input report injected into the station to the command arriving at the
// client: median and p99 over 1,000 presses, beside a bare chain of the same shape timed
// at the same pace in the same run.
//
// The key's way is four hops between sleeping threads: the injector to the station, the
// station to the bridge's reader thread, the reader to the bridge's window thread, and
// that thread to the client (a thread of this process). The bare chain makes the same
// four hops over Unix sockets and nothing else: this process to a second one, to a
// thread of a third, to a second thread of that third process, and back to a thread of
// this one. Presses come 2 ms apart, so every thread on either path sleeps between them
// and each hop pays a wake-up from idle. The cross-process SendMessageA round trip (two
// hops) is shown beside them.
//
// The presses are then timed again with a monitor attached (vzctl monitor writing to
// /dev/null): every message on the way is then also reported to the station and shown
// to the monitor. Without one, each message costs one look at the shared watch flag,
// timed on its own at the end.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

#include "bench_support.h"
#include "client/thread_queue.h"
#include "client/watch.h"
#include "key_client.h"
#include "windows.h"

namespace {

using Clock = std::chrono::steady_clock;
using vz::bench::micros;
constexpr int kPresses = 1000;
constexpr int kBackToBack = 5000;
constexpr auto kGap = std::chrono::milliseconds(1);

// The bare four-hop chain. Each hop is one blocking read and one write on a Unix socket;
// a message is 64 bytes, about what a report or a short command takes.
class BareChain {
 public:
  // Call before any thread exists: the chain's processes are forked here.
  BareChain() {
    int ab[2], bc[2], cc[2], ca[2];
    for (int* pair : {ab, bc, cc, ca})
      if (::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair) != 0) std::exit(1);
    if ((b_ = ::fork()) == 0) Relay(ab[1], bc[0]);  // the second process
    if ((c_ = ::fork()) == 0) {                     // the third: two threads
      std::thread second([&] { Relay(cc[1], ca[0]); });
      Relay(bc[1], cc[0]);
    }
    to_b_ = ab[0];
    from_c_ = ca[1];
  }
  ~BareChain() {
    ::kill(b_, SIGKILL);
    ::kill(c_, SIGKILL);
    int status;
    ::waitpid(b_, &status, 0);
    ::waitpid(c_, &status, 0);
  }
  // Starts this process's receiving thread; then Time() may be called.
  void Start() {
    receiver_ = std::thread([this] {
      char m[kSize];
      while (::read(from_c_, m, sizeof m) > 0) {
        std::lock_guard lock(mu_);
        arrived_at_ = Clock::now();
        ++arrivals_;
        arrived_.notify_all();
      }
    });
  }
  // One message through the four hops, from the write here to the read on the way back.
  double Time() {
    char m[kSize] = {1};
    std::unique_lock lock(mu_);
    const int before = arrivals_;
    const auto t = Clock::now();
    if (::write(to_b_, m, sizeof m) != kSize) std::exit(1);
    arrived_.wait(lock, [&] { return arrivals_ > before; });
    return micros(arrived_at_ - t);
  }
  void Stop() {
    ::close(to_b_);
    ::kill(b_, SIGKILL);
    ::kill(c_, SIGKILL);
    ::shutdown(from_c_, SHUT_RDWR);
    receiver_.join();
  }

 private:
  static constexpr int kSize = 64;
  [[noreturn]] static void Relay(int from, int to) {
    char m[kSize];
    ssize_t n;
    while ((n = ::read(from, m, sizeof m)) > 0)
      if (::write(to, m, static_cast<size_t>(n)) != n) break;
    ::_exit(0);
  }

  pid_t b_ = -1, c_ = -1;
  int to_b_ = -1, from_c_ = -1;
  std::thread receiver_;
  std::mutex mu_;
  std::condition_variable arrived_;
  int arrivals_ = 0;
  Clock::time_point arrived_at_;
};

struct PressTimes {
  std::vector<double> key_us, chain_us, paced_us;
};

// Presses the key `presses` times, timing each press to its FOCUS at the client, with
// one trip through the bare chain (and every tenth time a paced round trip) between.
PressTimes time_presses(unsigned device, BareChain& chain,
                        const std::function<double()>& round_trip, int presses) {
  PressTimes t;
  for (int i = 0; i < presses; ++i) {
    const double us = vz::bench::time_key_to_client(device);
    if (us < 0) {
      std::fprintf(stderr, "press %d: nothing arrived\n", i);
      continue;
    }
    t.key_us.push_back(us);
    std::this_thread::sleep_for(kGap);
    t.chain_us.push_back(chain.Time());
    std::this_thread::sleep_for(kGap);
    if (i % 10 == 0) {
      t.paced_us.push_back(round_trip());
      std::this_thread::sleep_for(kGap);
    }
  }
  return t;
}

// A monitor attached to the station, showing everything to /dev/null.
pid_t attach_monitor() {
  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    std::string exe = vz::bench::bin_dir() + "/vzctl";
    ::execl(exe.c_str(), "vzctl", "monitor", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (!vz::test::eventually([] { return vz::client::watched(); })) std::exit(1);
  return pid;
}

void detach_monitor(pid_t monitor) {
  ::kill(monitor, SIGTERM);
  int status;
  ::waitpid(monitor, &status, 0);
  if (!vz::test::eventually([] { return !vz::client::watched(); })) std::exit(1);
}

// Nanoseconds one look at the watch flag takes, as each message between threads makes.
double flag_check_ns() {
  constexpr int kChecks = 10'000'000;
  int seen = 0;
  auto start = Clock::now();
  for (int i = 0; i < kChecks; ++i) seen += vz::client::watched() ? 1 : 0;
  double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kChecks;
  return seen ? -1 : ns;
}

}  // namespace

int main() {
  BareChain chain;  // forked while this process has one thread
  chain.Start();
  pid_t station = vz::bench::start_station();
  unsigned device = vz::bench::add_handset();
  if (!device) return 1;

  vz::bench::KeyClient client;
  client.Start();

  pid_t bridge = ::fork();
  if (bridge == 0) {
    std::string exe = vz::bench::bin_dir() + "/dialbridge.exe";
    ::execl(exe.c_str(), "dialbridge.exe", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Attached once the bridge's first queries have come and gone.
  std::this_thread::sleep_for(std::chrono::seconds(2));

  // The bare round trip goes to a window of another process: the bridge's own form
  // answers unknown messages with its default procedure.
  HWND form = FindWindowA("TDialbridgeForm", nullptr);
  auto round_trip = [&] {
    auto t = Clock::now();
    SendMessageA(form, WM_NULL, 0, 0);
    return micros(Clock::now() - t);
  };

  PressTimes plain = time_presses(device, chain, round_trip, kPresses);
  pid_t monitor = attach_monitor();
  PressTimes monitored = time_presses(device, chain, round_trip, kPresses);
  detach_monitor(monitor);
  chain.Stop();
  std::vector<double> back_to_back_us;
  for (int i = 0; i < kBackToBack; ++i) back_to_back_us.push_back(round_trip());
  if (plain.key_us.empty() || monitored.key_us.empty()) return 1;
  auto key = vz::bench::figures(plain.key_us);
  auto bare = vz::bench::figures(plain.chain_us);
  auto paced = vz::bench::figures(plain.paced_us);
  auto key_watched = vz::bench::figures(monitored.key_us);
  auto bare_watched = vz::bench::figures(monitored.chain_us);
  auto back_to_back = vz::bench::figures(back_to_back_us);
  std::printf("key report to client command:      median %6.1f us, p99 %7.1f us (%zu presses)\n",
              key.median_us, key.p99_us, plain.key_us.size());
  std::printf("bare four-hop chain, same pace:    median %6.1f us, p99 %7.1f us\n", bare.median_us,
              bare.p99_us);
  std::printf(
      "ratio to the chain:                median %6.2f (target 1.5), p99 %5.2f (target 2)\n",
      key.median_us / bare.median_us, key.p99_us / bare.p99_us);
  std::printf("with a monitor attached:           median %6.1f us, p99 %7.1f us (%zu presses)\n",
              key_watched.median_us, key_watched.p99_us, monitored.key_us.size());
  std::printf("bare chain meanwhile:              median %6.1f us, p99 %7.1f us\n",
              bare_watched.median_us, bare_watched.p99_us);
  std::printf("monitored ratio to the chain:      median %6.2f, p99 %5.2f\n",
              key_watched.median_us / bare_watched.median_us,
              key_watched.p99_us / bare_watched.p99_us);
  std::printf("watch flag check, nobody watching: %.2f ns per message\n", flag_check_ns());
  std::printf("cross-process SendMessageA, paced: median %6.1f us, p99 %7.1f us\n", paced.median_us,
              paced.p99_us);
  std::printf("cross-process SendMessageA, back to back: median %.1f us, p99 %.1f us\n",
              back_to_back.median_us, back_to_back.p99_us);

  ::kill(bridge, SIGTERM);
  int status;
  ::waitpid(bridge, &status, 0);
  client.Stop();
  vz::bench::stop_station(station);
  std::fflush(nullptr);
  std::_Exit(0);
}
