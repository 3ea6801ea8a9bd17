/*
 * Opens a raw station connection whose receives time out after five seconds.
 */
#include "support/raw_connection.h"

#include <sys/socket.h>

#include "protocol/station_start.h"

namespace vz::test {

transport::Fd raw_connect(const std::string& dir) {
  transport::Fd fd = dial_station(dir);
  if (!fd) return {};
  // Blocking receives then fail instead of hanging the test.
  timeval tv{5, 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

}  // namespace vz::test
