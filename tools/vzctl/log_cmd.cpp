// vzctl log: the station's log, the older half first, and with --follow what it adds
// from then on (across the log's turnover, as tail -F does).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "cli.h"
#include "commands.h"
#include "protocol/station_dir.h"
#include "protocol/transport.h"

namespace vzctl {

namespace {

using vz::transport::Fd;

constexpr auto kLogPoll = std::chrono::milliseconds(100);

Fd open_log(const std::string& path) {
  return Fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

// Copies what fd holds from its current offset to standard output.
void copy_out(const Fd& fd) {
  char buf[16384];
  ssize_t n;
  while ((n = ::read(fd.get(), buf, sizeof buf)) > 0)
    if (std::fwrite(buf, 1, static_cast<size_t>(n), stdout) != static_cast<size_t>(n))
      throw Failure{"cannot write the log out"};
  std::fflush(stdout);
}

// Whether path now names another file than fd (the log turned over).
bool replaced(const std::string& path, const Fd& fd) {
  struct stat now {};
  struct stat held {};
  if (::stat(path.c_str(), &now) != 0) return false;  // not made again yet
  if (!fd || ::fstat(fd.get(), &held) != 0) return true;
  return now.st_ino != held.st_ino || now.st_dev != held.st_dev;
}

void show_log(bool follow) {
  const std::string dir = vz::station_dir();
  const std::string path = vz::station_log_path(dir);
  Fd old = open_log(vz::station_old_log_path(dir));
  Fd current = open_log(path);
  if (!old && !current) throw Failure{"no station log in " + dir};
  if (old) copy_out(old);
  copy_out(current);
  while (follow) {
    std::this_thread::sleep_for(kLogPoll);
    copy_out(current);
    if (replaced(path, current)) {
      copy_out(current);  // what was written before the turnover
      current = open_log(path);
      copy_out(current);
    }
  }
}

}  // namespace

void add_log_command(Command& app) {
  auto follow = std::make_shared<bool>(false);
  Command* cmd = &app.command(
      "log",
      "the station's log: start and stop, processes connecting and leaving, refused peers "
      "and requests, device changes");
  cmd->flag("-f,--follow", *follow, "keep printing what the station adds, until interrupted");
  cmd->run([follow] { show_log(*follow); });
}

}  // namespace vzctl
