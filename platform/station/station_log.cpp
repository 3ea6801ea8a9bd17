/*
 * Appends timestamped lines to the station log through one append-only descriptor and counts the
 * bytes written. write() rotates once that count reaches kLogLimitBytes. rotate() renames the file
 * aside and reopens it, which resets the count from the new file's size.
 */
#include "station/station_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "protocol/station_dir.h"

namespace vz::station {

namespace {

// "2026-12-13 07:23:30.123 ": local time, to the millisecond.
std::string timestamp() {
  timeval tv{};
  ::gettimeofday(&tv, nullptr);
  tm local{};
  ::localtime_r(&tv.tv_sec, &local);
  char buf[40];
  size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
  // strftime returns the length it wrote, so the milliseconds and a space follow right after it;
  // tv_usec 123456 gives ".123 ".
  std::snprintf(buf + n, sizeof buf - n, ".%03ld ", static_cast<long>(tv.tv_usec / 1000));
  return buf;
}

}  // namespace

void StationLog::open(const std::string& dir) {
  dir_ = dir;
  fd_.reset(::open(station_log_path(dir).c_str(),
                   O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
  struct stat st {};
  // Starting from the existing size means a reopened log counts what it already holds toward the
  // limit.
  size_ = fd_ && ::fstat(fd_.get(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

void StationLog::write(std::string_view line) {
  if (!fd_) return;
  // The check comes before the write, so the file can pass the limit by up to one line.
  if (size_ >= kLogLimitBytes) rotate();
  std::string text = timestamp();
  text.append(line);
  text += '\n';
  ssize_t n = ::write(fd_.get(), text.data(), text.size());
  if (n > 0) size_ += static_cast<size_t>(n);
}

void StationLog::rotate() {
  // A reader following the log notices the file changed and finishes the old one.
  ::rename(station_log_path(dir_).c_str(), station_old_log_path(dir_).c_str());
  open(dir_);
}

}  // namespace vz::station
