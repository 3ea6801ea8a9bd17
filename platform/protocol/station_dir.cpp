/*
 * Works out where a station's directory and files live, makes that directory private to the
 * current user, and reads the wall and monotonic clocks for the rest of the station code.
 */
#include "protocol/station_dir.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vz {

std::string station_dir() {
  // An environment variable set to the empty string counts as unset, so the next choice is tried.
  if (const char* d = std::getenv("VEDAZAZE_STATION"); d && *d) return d;
  if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r) return std::string(r) + "/vedazaze";
  return "/tmp/vedazaze-" + std::to_string(::getuid());
}

std::string station_socket_path(const std::string& dir) {
  return dir + "/station.sock";
}

std::string station_log_path(const std::string& dir) {
  return dir + "/station.log";
}
std::string station_old_log_path(const std::string& dir) {
  return dir + "/station.log.1";
}

std::string ensure_private_dir(const std::string& dir) {
  // mkdir makes only the last folder; EEXIST falls through to the same ownership and mode checks a
  // new folder gets.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    // Only the station's own folder is made: a mistyped path makes no tree of folders.
    if (errno == ENOENT)
      return "cannot create " + dir + ": the folder it would be in does not exist";
    return "cannot create " + dir + ": " + std::strerror(errno);
  }
  struct stat st {};
  // lstat does not follow a symbolic link, so a link at this path fails the directory test below
  // instead of letting the target's owner and mode be checked.
  if (::lstat(dir.c_str(), &st) != 0) return "cannot read " + dir + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return dir + " is not a directory";
  if (st.st_uid != ::getuid()) return dir + " belongs to another user";
  if (st.st_mode & 077) return dir + " is open to other users (mode must be 0700)";
  return {};
}

uint64_t wall_clock_us() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  // Worked example: tv_sec 2 and tv_nsec 1500000 give 2000000 + 1500 = 2001500 microseconds.
  return static_cast<uint64_t>(ts.tv_sec) * 1000000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

uint64_t monotonic_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

}  // namespace vz
