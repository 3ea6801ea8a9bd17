// baresip's control socket, served by a thread of its own: it connects, and connects again
// after a growing pause whenever that fails or the connection ends; it cuts what baresip
// sends into netstring payloads and hands them to the window thread; it writes the
// commands it is given. Nothing baresip does can block the window thread: a daemon that
// floods is read no faster than the window takes, one that stops reading is dropped.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_address.h"

namespace vz::sip {

struct LinkNews {
  enum Kind { kUp, kDown, kNote, kPayload };
  Kind kind;
  std::string text;  // the payload, or a line for the operator
};

class BaresipLink {
 public:
  // wake is called on the link's thread when news waits to be taken. before_connect runs
  // there before each attempt to connect (it starts baresip when baresip is ours); it is
  // given a test of whether the link is stopping.
  using BeforeConnect = std::function<void(const std::function<bool()>& stopping)>;
  BaresipLink(LoopbackAddress address, std::function<void()> wake, BeforeConnect before = {});
  ~BaresipLink();
  BaresipLink(const BaresipLink&) = delete;
  BaresipLink& operator=(const BaresipLink&) = delete;

  void start();
  // Ends the thread; the connection closes.
  void stop();
  // Commands' JSON texts, from any thread, written at once when the socket takes them
  // (the link's thread writes what it does not take); dropped while there is no connection.
  void send(const std::vector<std::string>& jsons);
  // What happened since the last call, in order.
  std::vector<LinkNews> take();

  // Netstrings from baresip larger than this end the connection.
  static constexpr size_t kMaxPayload = 64 * 1024;

 private:
  void run();
  bool connect_once(int& fd, std::string& why);
  // Serves one connection until it ends; returns why it ended.
  std::string serve(int fd);
  // Writes what waits, as much as the socket takes now; false, and why, when it failed.
  bool write_waiting(std::string& why);
  void push(LinkNews news);
  bool inbox_full();
  // Waits up to `pause` for stop(); false when stopping.
  bool pause(std::chrono::milliseconds pause);
  void signal();
  void drain_signal();

  LoopbackAddress address_;
  std::function<void()> wake_;
  BeforeConnect before_;
  int signal_fd_ = -1;  // an eventfd: stop(), send() and take() wake the thread with it
  std::thread thread_;
  std::atomic<bool> stopping_{false};

  std::mutex mu_;
  std::vector<LinkNews> inbox_;
  int fd_ = -1;            // the connection; written only while mu_ is held
  std::string unwritten_;  // netstrings the socket has not taken yet
  std::string write_error_;
};

}  // namespace vz::sip
