// Real baresip for the tests: instances on 127.0.0.1 with folders of their own, ports
// chosen free at run time, no SIP server and no sound card (a sine for the microphone, an
// audio bridge that plays nowhere); and the test's own connection to one's control socket,
// to play the far end.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "baresip_messages.h"
#include "support/temp_dir.h"

namespace vz::sip_test {

using sip::BaresipEvent;
using sip::BaresipResponse;

// A port on 127.0.0.1 free for TCP (and, with sip, for UDP too and for TCP on the next
// port, which baresip takes for TLS).
uint16_t free_port(bool sip);

// The configuration lines that keep a baresip on the loopback and off the sound card.
std::vector<std::string> loopback_config(uint16_t sip_port);

class Baresip {
 public:
  // user is the account's user part: "2002" answers sip:2002@127.0.0.1:PORT.
  explicit Baresip(std::string user);
  ~Baresip();
  Baresip(const Baresip&) = delete;
  Baresip& operator=(const Baresip&) = delete;

  // Starts it (again) on the same ports; false when its control socket does not open.
  bool start();
  // Ends it at once (SIGKILL), as a crash would.
  void kill_now();
  pid_t pid() const { return pid_; }

  std::string uri() const;
  uint16_t sip_port() const { return sip_port_; }
  uint16_t control_port() const { return control_port_; }
  // What it has printed, line breaks and carriage returns alike.
  std::string log() const;

 private:
  vz::test::TempDir dir_;
  std::string user_;
  uint16_t sip_port_;
  uint16_t control_port_;
  pid_t pid_ = -1;
};

// True when something accepts TCP connections on 127.0.0.1:port.
bool accepts(uint16_t port);

// The test's connection to a baresip's control socket (which takes one at a time).
class Control {
 public:
  explicit Control(uint16_t port);
  ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // Runs a command; its response, or nothing when none came in time.
  std::optional<BaresipResponse> command(const std::string& command,
                                         const std::string& params = {});
  // Waits for an event of this type (with this param, when given) not waited for before.
  std::optional<BaresipEvent> wait_event(const std::string& type, const std::string& param = {},
                                         int timeout_ms = 8000);

 private:
  void read();

  int fd_ = -1;
  std::thread reader_;
  std::mutex mu_;
  std::condition_variable arrived_;
  std::vector<BaresipEvent> events_;
  std::vector<BaresipResponse> responses_;
  int next_token_ = 1;
};

// A daemon played by the test: a listening socket on the loopback that serves one
// connection at a time and says and hears what the test tells it.
class FakeDaemon {
 public:
  // On a port chosen by the system, or on the one given (taken over from a daemon gone).
  explicit FakeDaemon(uint16_t port = 0);
  ~FakeDaemon();
  FakeDaemon(const FakeDaemon&) = delete;
  FakeDaemon& operator=(const FakeDaemon&) = delete;

  uint16_t port() const { return port_; }
  // Waits for a connection; false when none comes in time.
  bool accept_one(int timeout_ms = 5000);
  // Writes bytes to the connection; false when they did not all go.
  bool say(const std::string& bytes);
  // What the other side wrote within 5 s, up to `size` bytes.
  std::string hear(size_t size);
  // Closes the connection.
  void drop();

 private:
  int listener_ = -1;
  int connection_ = -1;
  uint16_t port_ = 0;
};

}  // namespace vz::sip_test
