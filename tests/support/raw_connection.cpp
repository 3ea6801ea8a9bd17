#include "support/raw_connection.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cstdio>

#include "protocol/station_dir.h"

namespace vz::test {

transport::Fd raw_connect(const std::string& dir) {
  transport::Fd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", station_socket_path(dir).c_str());
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return {};
  timeval tv{5, 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

}  // namespace vz::test
