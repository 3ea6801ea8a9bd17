#include "client/connect.h"

#include <cstdlib>
#include <thread>

#include "protocol/station_dir.h"
#include "protocol/station_start.h"

namespace vz::client {

namespace {
// How long to wait for a station that another program is starting at the same time.
constexpr int kStartWaitMs = 5000;
}  // namespace

transport::Fd connect_station(const std::string& dir, std::string& error) {
  if (auto fd = dial_station(dir)) return fd;
  if (std::string refused = refusal_of(dir); !refused.empty()) {
    error = refused;
    return {};
  }
  // Tools that look into a station must not start one by looking.
  if (const char* no = std::getenv("VZ_NO_AUTOSTART"); no && *no == '1') {
    error = "no station runs in " + dir;
    return {};
  }
  const std::string none_started = "no station runs in " + dir + " and none could be started: ";
  if (auto err = ensure_private_dir(dir); !err.empty()) {
    error = none_started + err;
    return {};
  }
  // A station started here ends by itself once its last client has gone.
  std::string why;
  StationLaunch how;
  how.dir = dir;
  how.detach = true;
  how.keep_stderr = true;
  bool started = start_station(how, why) >= 0;
  // One that did not start may have lost the race to another program starting one.
  for (int waited = 0;; waited += 10) {
    if (auto fd = dial_station(dir)) return fd;
    if (started || waited >= kStartWaitMs) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  error = started ? "the station in " + dir + " does not answer" : none_started + why;
  return {};
}

}  // namespace vz::client
