// Counts the requests a thread makes to the station: every packet it writes on its
// own station connection. A program that uses this counts all its threads' requests
// from the start; read the counter before and after what is measured.
#pragma once

#include <cstdint>

namespace vz::test {

// Requests the calling thread has made so far.
uint64_t StationRequests();

}  // namespace vz::test
