// Reaching the station: connect to its socket, starting one when none runs.
#pragma once

#include <string>

#include "protocol/transport.h"

namespace vz::client {

// Connects to the station in dir; starts vz-station (found next to the running
// executable) when nothing answers. Returns an invalid Fd and a reason on failure.
transport::Fd connect_station(const std::string& dir, std::string& error);

}  // namespace vz::client
