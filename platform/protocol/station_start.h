// Reaching a station's socket, and starting a station: vz-station from the folder of
// the running program, told to say on a pipe when it serves ("ready") or why it
// cannot, so the caller knows which without polling.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "protocol/transport.h"

namespace vz {

struct StationLaunch {
  std::string dir;
  std::string profile;               // machine profile file; empty for the built-in profile
  bool persistent = false;           // runs until told to stop, not until its last client leaves
  bool detach = false;               // nobody's child and in a session of its own: outlives us.
                                     // Otherwise it ends when the thread that started it ends.
  bool keep_stderr = false;          // its error output stays ours; else it goes to /dev/null
  std::vector<std::string> options;  // more of vz-station's options ("--hid", "hidraw")
};

// Starts a station and waits until it serves. Returns its pid (0 when detached), or -1
// with error set when it did not start.
pid_t start_station(const StationLaunch& how, std::string& error);

// Connects to the socket of the station in dir, without saying hello; an empty Fd when
// nothing answers there.
transport::Fd dial_station(const std::string& dir);

// The folder of the running executable.
std::string executable_dir();

}  // namespace vz
