// From a key report injected into the station to the command it makes, during a call:
// the DTMF key 4 arriving as "SET CALL N DTMF 4" at skypesim, and arriving as baresip's
// "sndcode" on baresip's control socket behind baresip-client. Both in the same run, in
// alternating blocks, each block with a call of its own; median and p99 of each, and their
// ratio (target: baresip within 1.3x of skypesim at the median).
//
// Both ends are one hop past the client: skypesim prints the command on a pipe this
// program reads; baresip-client writes it to a socket this program serves as a proxy in
// front of the real baresip, noting when a "sndcode" passes. The far end is a second
// baresip, driven through its own control socket.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "support/sip_fixture.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 3;
constexpr int kPressesPerBlock = 200;
constexpr auto kGap = std::chrono::milliseconds(3);
constexpr uint8_t kKey4 = 20, kYes = 27;

// A program of the build with pipes on its standard input and output; each line it prints
// is kept with the time it was read.
class Program {
 public:
  Program(const std::string& name, std::vector<std::string> args) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string exe = vz::bench::bin_dir() + "/" + name;
    args.insert(args.begin(), exe);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), environ) != 0) std::exit(1);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    reader_ = std::thread([this, fd = out[0]] { read(fd); });
  }
  ~Program() {
    close(input_);
    ::kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    reader_.join();
  }
  void write_line(const std::string& line) {
    std::string l = line + "\n";
    if (::write(input_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) std::exit(1);
  }
  int count(const std::string& line) {
    std::lock_guard lock(mu_);
    int n = 0;
    for (const auto& [l, t] : lines_) n += l == line;
    return n;
  }
  // Waits until line has been printed n times; the time it was read the n-th time.
  std::optional<Clock::time_point> wait_for(
      const std::string& line, int n = 1,
      std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
    std::unique_lock lock(mu_);
    std::optional<Clock::time_point> at;
    arrived_.wait_for(lock, timeout, [&] {
      int seen = 0;
      for (const auto& [l, t] : lines_)
        if (l == line && ++seen == n) at = t;
      return at.has_value();
    });
    if (!at) std::fprintf(stderr, "no '%s' (%d) from the client\n", line.c_str(), n);
    return at;
  }

 private:
  void read(int fd) {
    std::string pending;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) {
      const auto now = Clock::now();
      pending.append(buf, static_cast<size_t>(n));
      size_t nl;
      std::lock_guard lock(mu_);
      while ((nl = pending.find('\n')) != std::string::npos) {
        lines_.emplace_back(pending.substr(0, nl), now);
        pending.erase(0, nl + 1);
      }
      arrived_.notify_all();
    }
    close(fd);
  }

  pid_t pid_ = -1;
  int input_ = -1;
  std::thread reader_;
  std::mutex mu_;
  std::condition_variable arrived_;
  std::vector<std::pair<std::string, Clock::time_point>> lines_;
};

// A proxy in front of baresip's control socket: one client at a time, everything passed
// on both ways, the time each "sndcode" command passes noted.
class Proxy {
 public:
  explicit Proxy(uint16_t upstream) : upstream_(upstream) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(listener_, 2) != 0)
      std::exit(1);
    socklen_t length = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~Proxy() {
    stop_ = true;
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  uint16_t port() const { return port_; }
  int sndcodes() {
    std::lock_guard lock(mu_);
    return sndcodes_;
  }
  // Waits for the sndcode after the `before`-th; when it passed.
  std::optional<Clock::time_point> wait_sndcode(int before) {
    std::unique_lock lock(mu_);
    if (!passed_.wait_for(lock, std::chrono::seconds(2), [&] { return sndcodes_ > before; }))
      return std::nullopt;
    return last_;
  }

 private:
  void run() {
    while (!stop_) {
      int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(upstream_);
      if (connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) relay(client, server);
      close(server);
      close(client);
    }
  }
  void relay(int client, int server) {
    char buf[16 * 1024];
    for (;;) {
      pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (poll(p, 2, 200) < 0 || stop_) return;
      for (int i = 0; i < 2; ++i) {
        if (!p[i].revents) continue;
        const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
        if (n <= 0) return;
        if (i == 0) note(std::string_view(buf, static_cast<size_t>(n)));
        if (::send(i == 0 ? server : client, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n)
          return;
      }
    }
  }
  void note(std::string_view bytes) {
    const auto now = Clock::now();
    int found = 0;
    for (size_t at = bytes.find("\"sndcode\""); at != std::string_view::npos;
         at = bytes.find("\"sndcode\"", at + 1))
      ++found;
    if (!found) return;
    std::lock_guard lock(mu_);
    sndcodes_ += found;
    last_ = now;
    passed_.notify_all();
  }

  uint16_t upstream_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable passed_;
  int sndcodes_ = 0;
  Clock::time_point last_;
};

double micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

void press(unsigned device, uint8_t key) {
  vz::bench::inject_key(device, key);
  vz::bench::inject_key(device, 0);
}

// The bridge has attached and its start-up queries are answered.
bool attached(Program& client) {
  return client.wait_for("<- GET USERSTATUS") && client.wait_for("-> MUTE OFF") &&
         client.wait_for("-> CALLS ", 2);
}

// Presses the key 4 during the call; the times from each report to its command.
std::vector<double> time_presses(unsigned device,
                                 const std::function<std::optional<Clock::time_point>()>& arrival) {
  std::vector<double> us;
  for (int i = 0; i < kPressesPerBlock; ++i) {
    const auto start = Clock::now();
    vz::bench::inject_key(device, kKey4);
    auto at = arrival();
    vz::bench::inject_key(device, 0);
    if (at) us.push_back(micros(*at - start));
    std::this_thread::sleep_for(kGap);
  }
  return us;
}

std::vector<double> skypesim_block(unsigned device) {
  Program sim("skypesim", {"--stay"});
  if (!attached(sim)) return {};
  sim.write_line(".ring 1218");
  if (!sim.wait_for("-> CALL 1218 TYPE INCOMING_PSTN")) return {};
  press(device, kYes);
  if (!sim.wait_for("-> CALL 1218 STATUS INPROGRESS")) return {};
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the bridge is talking
  const std::string line = "<- SET CALL 1218 DTMF 4";
  int seen = sim.count(line);
  auto us =
      time_presses(device, [&] { return sim.wait_for(line, ++seen, std::chrono::seconds(2)); });
  sim.write_line(".end 1218");
  sim.wait_for("-> CALL 1218 STATUS FINISHED");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the bridge is in standby
  return us;
}

std::vector<double> baresip_block(unsigned device, Proxy& proxy, vz::sip_test::Control& far_end,
                                  const std::string& near_uri) {
  Program client("baresip-client", {"--connect", "127.0.0.1:" + std::to_string(proxy.port())});
  if (!attached(client) || !client.wait_for("baresip-client: connected to baresip at 127.0.0.1:" +
                                            std::to_string(proxy.port())))
    return {};
  far_end.command("dial", near_uri);
  if (!client.wait_for("-> CALL 1 TYPE INCOMING_PSTN")) return {};
  press(device, kYes);
  if (!client.wait_for("-> CALL 1 STATUS INPROGRESS")) return {};
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int seen = proxy.sndcodes();
  auto us = time_presses(device, [&] {
    auto at = proxy.wait_sndcode(seen);
    seen = proxy.sndcodes();
    return at;
  });
  far_end.command("hangup");
  client.wait_for("-> CALL 1 STATUS FINISHED");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return us;
}

void print(const char* what, const std::vector<double>& us) {
  auto f = vz::bench::figures(us);
  std::printf("%-38s median %6.1f us, p99 %7.1f us (%zu presses)\n", what, f.median_us, f.p99_us,
              us.size());
}

}  // namespace

int main() {
  pid_t station = vz::bench::start_station();
  unsigned device = vz::bench::add_handset();
  if (!device) return 1;
  pid_t bridge = vz::bench::start_program("dialbridge.exe");
  // The baresip instances end (by their pid) when this block does, before the exit below.
  {
    vz::sip_test::Baresip near("1001"), far("2002");
    vz::sip_test::Control far_end(far.control_port());
    Proxy proxy(near.control_port());

    std::vector<double> sim_us, sip_us;
    for (int round = 0; round < kRounds; ++round) {
      auto s = skypesim_block(device);
      auto b = baresip_block(device, proxy, far_end, near.uri());
      if (s.empty() || b.empty()) {
        std::fprintf(stderr, "round %d: a block did not run\n", round);
        ::kill(bridge, SIGTERM);
        return 1;
      }
      sim_us.insert(sim_us.end(), s.begin(), s.end());
      sip_us.insert(sip_us.end(), b.begin(), b.end());
    }
    print("key report to skypesim's command:", sim_us);
    print("key report to baresip's socket:", sip_us);
    auto s = vz::bench::figures(sim_us), b = vz::bench::figures(sip_us);
    std::printf("ratio baresip / skypesim:               median %6.2f (target 1.3), p99 %5.2f\n",
                b.median_us / s.median_us, b.p99_us / s.p99_us);
  }
  ::kill(bridge, SIGTERM);
  waitpid(bridge, nullptr, 0);
  vz::bench::stop_station(station);
  std::fflush(nullptr);
  std::_Exit(0);
}
