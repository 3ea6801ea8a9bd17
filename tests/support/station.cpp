#include "support/station.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace vz::test {

namespace {

bool can_connect(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

std::string bin_dir() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string path(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return path.substr(0, path.rfind('/'));
}

namespace {

struct Shared {
  std::string dir;
  pid_t pid = -1;
  pid_t owner = -1;  // the test process; forked children must not stop the station
};

Shared& shared() {
  static Shared s;
  return s;
}

void stop_shared() {
  Shared& s = shared();
  if (s.pid <= 0 || ::getpid() != s.owner) return;
  ::kill(s.pid, SIGTERM);
  int status;
  ::waitpid(s.pid, &status, 0);
  std::error_code ec;
  std::filesystem::remove_all(s.dir, ec);
}

}  // namespace

PrivateStation::PrivateStation() {
  Shared& s = shared();
  if (s.pid > 0) return;
  char tmpl[] = "/tmp/vz-test.XXXXXX";
  if (!::mkdtemp(tmpl)) std::abort();
  s.dir = tmpl;
  s.owner = ::getpid();
  ::setenv("VEDAZAZE_STATION", s.dir.c_str(), 1);
  std::string exe = bin_dir() + "/vz-station";
  s.pid = ::fork();
  if (s.pid == 0) {
    // The station ends with the test program, however that ends, and holds none of its
    // output pipes: a crashed test must not leave ctest waiting on a live station.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl(exe.c_str(), "vz-station", "--dir", s.dir.c_str(), "--persistent",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (!eventually([&] { return can_connect(s.dir + "/station.sock"); })) {
    std::fprintf(stderr, "test station did not start in %s\n", s.dir.c_str());
    std::abort();
  }
  std::atexit(stop_shared);
}

const std::string& PrivateStation::dir() const {
  return shared().dir;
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
  std::string cmd = bin_dir() + "/vzctl " + args + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return {-1, ""};
  std::string out;
  char buf[512];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  int status = ::pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

bool eventually(const std::function<bool()>& cond, int timeout_ms) {
  for (int waited = 0; waited <= timeout_ms; waited += 5) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return cond();
}

}  // namespace vz::test
