/*
 * Runs real baresip processes on the loopback and lets a test drive them. Free ports are found by
 * test-binding random ones. Baresip writes a config and an accounts file into its own temporary
 * folder, spawns baresip on that folder and counts it as started once its control TCP port
 * accepts. Control connects to that port, and a reader thread files incoming netstrings as
 * responses or events under one mutex, while command and wait_event block on a condition variable
 * until a matching entry arrives. FakeDaemon is a one-connection loopback listener that the test
 * writes to and reads from directly.
 */
#include "support/sip_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

#include "netstring.h"
#include "support/station.h"

extern char** environ;

namespace vz::sip_test {

namespace {

// Binds a throwaway socket and closes it at once: true only if the bind worked, and the port may
// still be taken by another process before it is used.
bool can_bind(int type, uint16_t port) {
  int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  const bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  if (fd >= 0) close(fd);
  return ok;
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}

}  // namespace

// The generator is seeded once per process from the pid mixed with random_device, so concurrent
// test programs draw different sequences; up to 200 random ports in 20000–59999 are tried.
uint16_t free_port(bool sip) {
  static std::mt19937 random(static_cast<unsigned>(getpid()) ^
                             static_cast<unsigned>(std::random_device{}()));
  std::uniform_int_distribution<int> range(20000, 59999);
  for (int attempt = 0; attempt < 200; ++attempt) {
    const auto port = static_cast<uint16_t>(range(random));
    if (!can_bind(SOCK_STREAM, port)) continue;
    // With sip, the same port must also bind for UDP, and port + 1 for TCP (at most 60000, so it
    // stays in range).
    if (sip && (!can_bind(SOCK_DGRAM, port) || !can_bind(SOCK_STREAM, port + 1))) continue;
    return port;
  }
  // 200 failed tries in a row end the whole program.
  std::abort();
}

std::vector<std::string> loopback_config(uint16_t sip_port) {
  return {
      "sip_listen 127.0.0.1:" + std::to_string(sip_port),
      // Media and the addresses in SDP stay on the loopback too; names are never looked up.
      "net_interface 127.0.0.1",
      "dns_server 127.0.0.1:53",
      // ausine makes 48 kHz stereo only.
      "ausrc_srate 48000",
      "ausrc_channels 2",
  };
}

// sip_port_ and control_port_ are chosen before the files are written, because both appear in
// them; start() runs last so the files exist when baresip reads them.
Baresip::Baresip(std::string user)
    : user_(std::move(user)), sip_port_(free_port(true)), control_port_(free_port(false)) {
  std::ostringstream config;
  config << "poll_method epoll\n"
         << "ctrl_tcp_listen 127.0.0.1:" << control_port_ << "\n"
         << "audio_player aubridge,far-" << user_ << "\n"
         << "audio_source ausine,440\n"
         << "audio_alert aubridge,far-" << user_ << "\n"
         << "module_path /usr/lib/baresip/modules\n"
         << "module g711.so\nmodule ausine.so\nmodule aubridge.so\n"
         << "module_tmp account.so\nmodule_app menu.so\nmodule_app ctrl_tcp.so\n";
  for (const std::string& line : loopback_config(sip_port_)) config << line << "\n";
  write_file(dir_.path() + "/config", config.str());
  // regint=0 keeps baresip from registering the account anywhere.
  write_file(dir_.path() + "/accounts", "<" + uri() + ">;regint=0\n");
  start();
}

Baresip::~Baresip() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // SIGTERM first, then up to 3 s of non-blocking waitpid polls; only if it has not exited is it
    // killed and reaped with a blocking wait.
    if (!vz::test::eventually([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, 3000)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
}

// Standard input comes from /dev/null, and output is appended to the folder's log so a restart
// keeps the earlier text.
bool Baresip::start() {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log_path = dir_.path() + "/log";
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0600);
  // This dup2 runs after the open on descriptor 1, so stderr lands in the same log.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::string program = "baresip", f = "-f", dir = dir_.path();
  char* argv[] = {program.data(), f.data(), dir.data(), nullptr};
  // posix_spawnp searches PATH for baresip; on failure pid_ goes back to -1 so the destructor and
  // kill_now skip it.
  if (posix_spawnp(&pid_, "baresip", &actions, nullptr, argv, environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // Success means the control port accepts a connection within 8 s of spawning.
  return pid_ > 0 && vz::test::eventually([&] { return accepts(control_port_); }, 8000);
}

// Reaps at once and clears pid_, so the destructor does not signal the pid again.
void Baresip::kill_now() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string Baresip::uri() const {
  return "sip:" + user_ + "@127.0.0.1:" + std::to_string(sip_port_);
}

// Each carriage return becomes a newline, so "\r\n" reads as two line breaks.
std::string Baresip::log() const {
  std::ifstream in(dir_.path() + "/log");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (char& c : text)
    if (c == '\r') c = '\n';
  return text;
}

bool accepts(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  const bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  if (fd >= 0) close(fd);
  return ok;
}

// If connect fails, fd_ is -1 and no reader starts; command then returns nothing at once.
Control::Control(uint16_t port) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd_);
    fd_ = -1;
    return;
  }
  reader_ = std::thread([this] { read(); });
}

// shutdown makes the reader's blocking read return end of file so join can finish; close comes
// only after join, so the reader never reads a closed descriptor.
Control::~Control() {
  if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
  if (reader_.joinable()) reader_.join();
  if (fd_ >= 0) close(fd_);
}

// Runs on reader_ until the socket ends or fails. Payloads up to 1 MiB (1 << 20) are decoded,
// unparseable ones are dropped, and each message is stored under mu_ followed by a notify.
void Control::read() {
  sip::NetstringReader reader(1 << 20);
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
    reader.feed(std::string_view(buffer, static_cast<size_t>(n)));
    while (auto payload = reader.next()) {
      std::string why;
      auto message = sip::parse_message(*payload, why);
      if (!message) continue;
      std::lock_guard lock(mu_);
      if (auto* r = std::get_if<BaresipResponse>(&*message))
        responses_.push_back(*r);
      else
        events_.push_back(std::get<BaresipEvent>(*message));
      arrived_.notify_all();
    }
  }
}

// Tokens t1, t2, ... are unique per Control, so the wait matches only this call's response.
// Responses are never removed, so each wakeup rescans all of them. A failed write or no answer
// within 8 s gives nullopt.
std::optional<BaresipResponse> Control::command(const std::string& command,
                                                const std::string& params) {
  std::string token;
  {
    std::lock_guard lock(mu_);
    token = "t" + std::to_string(next_token_++);
  }
  const std::string frame = sip::netstring(sip::encode({command, params, token}));
  if (fd_ < 0 || write(fd_, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()))
    return std::nullopt;
  std::unique_lock lock(mu_);
  std::optional<BaresipResponse> found;
  arrived_.wait_for(lock, std::chrono::seconds(8), [&] {
    for (const BaresipResponse& r : responses_)
      if (r.token == token) found = r;
    return found.has_value();
  });
  return found;
}

// Takes the first matching event in arrival order and erases it, so a second wait for the same
// type needs a new event. An empty param matches any param.
std::optional<BaresipEvent> Control::wait_event(const std::string& type, const std::string& param,
                                                int timeout_ms) {
  std::unique_lock lock(mu_);
  std::optional<BaresipEvent> found;
  arrived_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    for (auto it = events_.begin(); it != events_.end(); ++it) {
      if (it->type == type && (param.empty() || it->param == param)) {
        found = *it;
        events_.erase(it);
        return true;
      }
    }
    return false;
  });
  return found;
}

// SO_REUSEADDR lets it bind a port that a previous daemon has just left. With port 0 the system
// picks one, and getsockname reads it back. If bind or listen fails, port_ stays 0 and accept_one
// refuses.
FakeDaemon::FakeDaemon(uint16_t port) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 4) != 0)
    return;
  socklen_t length = sizeof a;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length);
  port_ = ntohs(a.sin_port);
}

FakeDaemon::~FakeDaemon() {
  drop();
  close(listener_);
}

bool FakeDaemon::accept_one(int timeout_ms) {
  pollfd p{listener_, POLLIN, 0};
  // Exactly one ready descriptor is needed; a timeout (0) or an error (-1) gives false.
  if (port_ == 0 || poll(&p, 1, timeout_ms) != 1) return false;
  // A new connection replaces any earlier one.
  drop();
  connection_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  return connection_ >= 0;
}

bool FakeDaemon::say(const std::string& bytes) {
  return write(connection_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// Reads until size bytes have arrived, a 5 s poll sees nothing, or the peer closes. Each read asks
// only for what is still missing, so later bytes stay in the socket.
std::string FakeDaemon::hear(size_t size) {
  std::string got;
  while (got.size() < size) {
    pollfd p{connection_, POLLIN, 0};
    if (poll(&p, 1, 5000) != 1) break;
    char buffer[256];
    const ssize_t n = ::read(connection_, buffer, std::min(sizeof buffer, size - got.size()));
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

// Resetting to -1 turns later calls, including the destructor's, into no-ops.
void FakeDaemon::drop() {
  if (connection_ >= 0) close(connection_);
  connection_ = -1;
}

}  // namespace vz::sip_test
