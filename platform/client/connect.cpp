#include "client/connect.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "protocol/station_dir.h"

namespace vz::client {

namespace {

constexpr int kStartWaitMs = 5000;

transport::Fd try_connect(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return {};
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  transport::Fd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!fd) return {};
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return {};
  return fd;
}

// Starts a station that ends by itself once its last client has gone.
bool spawn_station(const std::string& dir) {
  std::string exe = executable_dir() + "/vz-station";
  if (::access(exe.c_str(), X_OK) != 0) return false;
  pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // Detach twice so the station is nobody's child and outlives us.
    ::setsid();
    if (::fork() != 0) ::_exit(0);
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
    }
    ::execl(exe.c_str(), "vz-station", "--dir", dir.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return true;
}

}  // namespace

std::string executable_dir() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, static_cast<size_t>(n));
  auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

transport::Fd connect_station(const std::string& dir, std::string& error) {
  std::string path = station_socket_path(dir);
  if (auto fd = try_connect(path)) return fd;
  // Tools that look into a station must not start one by looking.
  if (const char* no = std::getenv("VZ_NO_AUTOSTART"); no && *no == '1') {
    error = "no station runs in " + dir;
    return {};
  }
  if (auto err = ensure_private_dir(dir); !err.empty()) {
    error = err;
    return {};
  }
  if (!spawn_station(dir)) {
    error = "no station runs in " + dir + " and vz-station could not be started";
    return {};
  }
  for (int waited = 0; waited < kStartWaitMs; waited += 10) {
    if (auto fd = try_connect(path)) return fd;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  error = "the station in " + dir + " did not start";
  return {};
}

}  // namespace vz::client
