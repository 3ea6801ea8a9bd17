#include "support/station.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "protocol/station_start.h"
#include "support/temp_dir.h"

namespace vz::test {

std::string bin_dir() {
  return executable_dir();
}

namespace {

struct Shared {
  std::unique_ptr<TempDir> dir;
  pid_t pid = -1;
  pid_t owner = -1;  // the program; forked children must not stop the station
};

// Never destroyed: a forked child that exits normally must not remove the directory.
Shared& shared() {
  static auto* s = new Shared;
  return *s;
}

}  // namespace

void stop_private_station() {
  Shared& s = shared();
  if (s.pid <= 0 || ::getpid() != s.owner) return;
  ::kill(s.pid, SIGTERM);
  ::waitpid(s.pid, nullptr, 0);
  s.pid = -1;
  s.dir.reset();
}

PrivateStation::PrivateStation(const std::vector<std::string>& options) {
  Shared& s = shared();
  if (s.pid > 0) return;
  s.dir = std::make_unique<TempDir>();
  if (s.dir->path().empty()) std::abort();
  s.owner = ::getpid();
  ::setenv("VEDAZAZE_STATION", s.dir->path().c_str(), 1);
  // The station ends with the program, however that ends, and holds none of its
  // output pipes: a crashed test must not leave ctest waiting on a live station.
  StationLaunch how;
  how.dir = s.dir->path();
  how.persistent = true;
  how.options = options;
  std::string error;
  s.pid = start_station(how, error);
  if (s.pid <= 0) {
    std::fprintf(stderr, "private station did not start in %s: %s\n", how.dir.c_str(),
                 error.c_str());
    std::abort();
  }
  std::atexit(stop_private_station);
}

const std::string& PrivateStation::dir() const {
  return shared().dir->path();
}
pid_t PrivateStation::pid() const {
  return shared().pid;
}

Child::Child(std::function<int()> body) {
  std::fflush(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    int code = 1;
    try {
      code = body();
    } catch (...) {
      code = 99;
    }
    std::fflush(nullptr);
    ::_exit(code);
  }
}

Child::~Child() {
  if (pid_ > 0) {
    kill();
  }
}

int Child::wait(int timeout_ms) {
  if (pid_ <= 0) return -1;
  int status = 0;
  for (int waited = 0;; waited += 5) {
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) break;
    if (waited >= timeout_ms) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Child::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

CommandOutcome run_vzctl(const std::string& args) {
  return run_command(bin_dir() + "/vzctl " + args + " 2>&1");
}

bool eventually(const std::function<bool()>& cond, int timeout_ms) {
  for (int waited = 0; waited <= timeout_ms; waited += 5) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return cond();
}

}  // namespace vz::test
