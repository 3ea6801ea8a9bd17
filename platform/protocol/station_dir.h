// Where a station lives: its directory and the files in it.
#pragma once

#include <cstdint>
#include <string>

namespace vz {

// $VEDAZAZE_STATION, else $XDG_RUNTIME_DIR/vedazaze, else /tmp/vedazaze-$UID.
std::string station_dir();
std::string station_socket_path(const std::string& dir);
// The station's log, and the older half it turned into when it grew past its bound.
std::string station_log_path(const std::string& dir);
std::string station_old_log_path(const std::string& dir);

// Creates the directory (mode 0700) when missing and checks that it belongs to
// this user and is closed to others. Returns an empty string or the reason it is unfit.
std::string ensure_private_dir(const std::string& dir);

// Milliseconds on the machine-wide monotonic clock.
uint64_t monotonic_ms();
// Microseconds since 1970 on the wall clock, for times shown to people.
uint64_t wall_clock_us();

}  // namespace vz
