// The station's log: one line per event worth keeping afterwards (start and stop,
// processes connecting and leaving, refused peers, dropped requests, device changes),
// in station.log of the station's directory. Once the file passes kLogLimitBytes it
// becomes station.log.1, replacing the older one, so the log never takes more than
// twice that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/text.h"
#include "protocol/transport.h"

namespace vz::station {

inline constexpr size_t kLogLimitBytes = 1 << 20;

class StationLog {
 public:
  // Opens (or goes on with) the log in dir. A station whose log cannot be written still
  // serves; the log then stays silent.
  void open(const std::string& dir);
  // Writes one line, with the local time in front. Texts that came from clients go
  // through escape_controls() first, so one event stays one line.
  void write(std::string_view line);

 private:
  void rotate();

  std::string dir_;
  transport::Fd fd_;
  size_t size_ = 0;
};

}  // namespace vz::station
