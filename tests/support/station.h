// A private station for a test or benchmark program: a fresh temporary directory, a
// station started in it, and VEDAZAZE_STATION pointing there before any client
// connects. A process talks to one station for its whole life, so every
// PrivateStation of a program shares the one started first; it stops when the
// program ends (or at stop_private_station).
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "support/command.h"

namespace vz::test {

class PrivateStation {
 public:
  // Starts the station if this program has none yet, with more of vz-station's options
  // when given; aborts if it cannot.
  explicit PrivateStation(const std::vector<std::string>& options = {});
  ~PrivateStation() = default;
  PrivateStation(const PrivateStation&) = delete;
  PrivateStation& operator=(const PrivateStation&) = delete;

  const std::string& dir() const;
  pid_t pid() const;
};

// Stops the program's private station now and removes its directory.
void stop_private_station();

// The folder of the running test program, where the other programs are built too.
std::string bin_dir();

// A forked child running body; its exit status is body's result.
class Child {
 public:
  explicit Child(std::function<int()> body);
  ~Child();
  Child(Child&& o) noexcept : pid_(o.pid_) { o.pid_ = -1; }
  pid_t pid() const { return pid_; }
  // Waits up to timeout_ms; returns the exit code, or -1 on timeout or abnormal end.
  int wait(int timeout_ms = 10000);
  void kill();

 private:
  pid_t pid_ = -1;
};

// vzctl of this build run with arguments (quoted as the shell needs): its exit code
// and what it printed on both outputs.
CommandOutcome run_vzctl(const std::string& args);

// Polls cond every few milliseconds until it holds or timeout_ms passes.
bool eventually(const std::function<bool()>& cond, int timeout_ms = 5000);

}  // namespace vz::test
