#include "protocol/station_start.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "protocol/station_dir.h"

namespace vz {

namespace {

// A station checks its profile and binds its socket well within this.
constexpr int kReadyWaitMs = 10000;

// What the station wrote on the ready pipe until it closed it (or the time ran out).
std::string read_answer(int fd) {
  std::string said;
  char buf[512];
  for (int waited = 0; waited < kReadyWaitMs;) {
    pollfd p{fd, POLLIN, 0};
    int n = ::poll(&p, 1, 100);
    if (n < 0 && errno != EINTR) break;
    if (n <= 0) {
      waited += 100;
      continue;
    }
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    said.append(buf, static_cast<size_t>(got));
  }
  while (!said.empty() && said.back() == '\n') said.pop_back();
  return said;
}

}  // namespace

pid_t start_station(const StationLaunch& how, std::string& error) {
  std::string exe = executable_dir() + "/vz-station";
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return -1;
  }
  // Everything the child needs is made now: after fork it may only call what is safe
  // in a copy of a process with other threads.
  std::string ready_fd = std::to_string(ready[1]);
  std::vector<const char*> argv = {"vz-station", "--dir", how.dir.c_str(), "--ready-fd",
                                   ready_fd.c_str()};
  if (how.persistent) argv.push_back("--persistent");
  if (!how.profile.empty()) {
    argv.push_back("--profile");
    argv.push_back(how.profile.c_str());
  }
  for (const std::string& option : how.options) argv.push_back(option.c_str());
  argv.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid == 0) {
    if (how.detach) {
      ::setsid();
      if (::fork() != 0) ::_exit(0);
    } else {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    }
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    if (!how.keep_stderr) ::dup2(null, 2);
    ::fcntl(ready[1], F_SETFD, 0);  // the one descriptor the station keeps
    ::execv(exe.c_str(), const_cast<char**>(argv.data()));
    ::_exit(127);
  }
  ::close(ready[1]);
  if (pid < 0) {
    ::close(ready[0]);
    error = std::string("fork: ") + std::strerror(errno);
    return -1;
  }
  if (how.detach) ::waitpid(pid, nullptr, 0);  // the go-between, gone at once
  std::string said = read_answer(ready[0]);
  ::close(ready[0]);
  if (said.rfind("ready", 0) == 0) return how.detach ? 0 : pid;
  error = said.empty() ? "the station did not start (" + exe + ")" : said;
  if (!how.detach) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
  return -1;
}

transport::Fd dial_station(const std::string& dir) {
  std::string path = station_socket_path(dir);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return {};
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  transport::Fd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!fd) return {};
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return {};
  return fd;
}

std::string executable_dir() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, static_cast<size_t>(n));
  auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace vz
