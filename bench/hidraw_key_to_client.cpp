// A key from a handset on a kernel hidraw node (a fake one, served through FUSE by this
// process) to the client's command, beside the same key from a virtual handset, in the
// same run on the same station and bridge: median and p99 over 1,000 presses each,
// taken in turns. The node's way has the station read the report from the node where
// the virtual one has it injected by a request.
//
// A kernel node answers the station's poll and reads inside the kernel; the fake answers
// each of them from a thread of this process. On a key's way the station makes two of
// them (the poll after the wake-up, the read of the report; the read that finds nothing
// more comes after the report went on). Those two are timed on their own, from another
// process at the same pace, and taken off the node's figure for what a kernel node,
// which answers both in a microsecond or two, would cost.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>

#include <cstdio>
#include <thread>

#include "bench_support.h"
#include "key_client.h"
#include "support/fake_hidraw.h"

namespace {

constexpr int kPresses = 1000;
constexpr auto kGap = std::chrono::milliseconds(2);

// A process of its own with the node open, which on each byte from `go` makes the
// station's two round trips on a key's way and answers how long they took; then it
// reads what else waits, untimed.
class FakeRoundTrips {
 public:
  explicit FakeRoundTrips(const std::string& node_path) {
    int go[2], took[2];
    if (::pipe(go) != 0 || ::pipe(took) != 0) std::exit(1);
    if ((pid_ = ::fork()) == 0) {
      int fd = ::open(node_path.c_str(), O_RDWR | O_NONBLOCK);
      char b;
      uint8_t report[64];
      while (fd >= 0 && ::read(go[0], &b, 1) == 1) {
        const auto t = std::chrono::steady_clock::now();
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 0);
        ssize_t n = ::read(fd, report, sizeof report);
        const double us = vz::bench::micros(std::chrono::steady_clock::now() - t);
        while (n > 0) n = ::read(fd, report, sizeof report);
        if (::write(took[1], &us, sizeof us) != sizeof us) break;
      }
      ::_exit(0);
    }
    go_ = go[1];
    took_ = took[0];
  }
  ~FakeRoundTrips() {
    ::close(go_);
    int status;
    ::waitpid(pid_, &status, 0);
  }
  double Time() {
    double us = -1;
    if (::write(go_, "x", 1) != 1 || ::read(took_, &us, sizeof us) != sizeof us) return -1;
    return us;
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1, took_ = -1;
};

}  // namespace

int main() {
  vz::test::FakeHidraw fake;  // before any thread: its mounts stay this process's
  if (!fake.usable()) {
    std::printf("skipped: no fake hidraw nodes here: %s\n", fake.why().c_str());
    return 0;
  }
  const std::string node = fake.plug(vz::test::fake_handset(0x9001), /*announce=*/false);
  FakeRoundTrips round_trips(fake.dev_root() + "/" + node);  // forked while single-threaded
  vz::test::PrivateStation station(fake.station_args());
  unsigned virtual_device = vz::bench::add_handset("0x9002");
  if (!virtual_device) return 1;

  vz::bench::KeyClient client;
  client.Start();
  pid_t bridge = vz::bench::start_program("dialbridge.exe");
  // Attached once the bridge's first queries have come and gone.
  std::this_thread::sleep_for(std::chrono::seconds(2));

  auto press_on_node = [&](uint8_t key) {
    std::vector<uint8_t> report(10, 0);
    report[2] = key;
    fake.send(node, report);
  };
  std::vector<double> node_us, virtual_us, fake_us;
  for (int i = 0; i < kPresses; ++i) {
    double us = vz::bench::time_press_to_client(press_on_node);
    if (us >= 0) node_us.push_back(us);
    std::this_thread::sleep_for(kGap);
    us = round_trips.Time();  // the press and its release wait in its open file
    if (us >= 0) fake_us.push_back(us);
    std::this_thread::sleep_for(kGap);
    us = vz::bench::time_key_to_client(virtual_device);
    if (us >= 0) virtual_us.push_back(us);
    std::this_thread::sleep_for(kGap);
  }
  if (node_us.empty() || virtual_us.empty() || fake_us.empty()) {
    std::fprintf(stderr, "no press arrived (node %zu, virtual %zu)\n", node_us.size(),
                 virtual_us.size());
    return 1;
  }
  auto on_node = vz::bench::figures(node_us);
  auto on_virtual = vz::bench::figures(virtual_us);
  std::printf("key on a hidraw node to client:    median %6.1f us, p99 %7.1f us (%zu presses)\n",
              on_node.median_us, on_node.p99_us, node_us.size());
  std::printf("key on a virtual handset to client: median %6.1f us, p99 %7.1f us (%zu presses)\n",
              on_virtual.median_us, on_virtual.p99_us, virtual_us.size());
  std::printf("ratio node / virtual:              median %6.2f (target 1.2), p99 %5.2f\n",
              on_node.median_us / on_virtual.median_us, on_node.p99_us / on_virtual.p99_us);
  auto fake_cost = vz::bench::figures(fake_us);
  std::printf("the fake's poll and read, timed apart: median %6.1f us, p99 %7.1f us\n",
              fake_cost.median_us, fake_cost.p99_us);
  std::printf("node less them / virtual:          median %6.2f (what a kernel node would give)\n",
              (on_node.median_us - fake_cost.median_us) / on_virtual.median_us);

  ::kill(bridge, SIGTERM);
  int status;
  ::waitpid(bridge, &status, 0);
  client.Stop();
  vz::test::stop_private_station();
  std::fflush(nullptr);
  return 0;
}
