// A bare connection to the station, for tests that write packets of their own.
#pragma once

#include <string>

#include "protocol/transport.h"

namespace vz::test {

// Connects to the station in dir, without saying hello; receives give up after 5 s.
// An empty descriptor when the station is not there.
transport::Fd raw_connect(const std::string& dir);

}  // namespace vz::test
