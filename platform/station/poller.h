// The station's one wait: epoll over the listening socket, the connections, the
// client processes and what a device backend watches, each under what it is and its id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/transport.h"

namespace vz::station {

class Poller {
 public:
  enum class Source : uint8_t { kListen = 1, kConn = 2, kProcess = 3, kHidraw = 4, kPulse = 5 };
  struct Event {
    Source source;
    uint64_t id;
    uint32_t events;  // EPOLLIN, EPOLLOUT, ...
  };

  // Returns an empty string or why epoll could not be had.
  std::string open();
  // Starts watching fd, or changes what is watched for.
  void watch(int fd, Source source, uint64_t id, uint32_t events);
  void forget(int fd);
  // Waits up to timeout_ms for events; false on a failure other than a signal.
  bool wait(int timeout_ms, std::vector<Event>& out);

 private:
  transport::Fd epoll_;
};

}  // namespace vz::station
