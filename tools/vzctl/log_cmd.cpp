// vzctl log: the station's log, the older half first; -n and --since narrow it, and with
// --follow what the station adds from then on (across the log's turnover, as tail -F
// does), woken by inotify, until interrupted or its reader goes.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>

#include "cli.h"
#include "commands.h"
#include "numbers.h"
#include "protocol/station_dir.h"
#include "protocol/transport.h"
#include "text_out.h"

namespace vzctl {

namespace {

using vz::transport::Fd;

struct LogArgs {
  bool follow = false;
  const Arg* lines = nullptr;
  uint64_t last = 0;
  std::string since;
};

// A log line begins with its local time, "2024-05-01 09:03:01.123 ", so lines compare
// by time as text.
constexpr size_t kStampLength = 23;

Fd open_log(const std::string& path) {
  return Fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

// Appends what fd holds from its current offset.
void read_rest(const Fd& fd, std::string& out) {
  char buf[16384];
  ssize_t n;
  while ((n = ::read(fd.get(), buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
}

void write_out(const std::string& text) {
  if (text.empty()) return;
  std::fwrite(text.data(), 1, text.size(), stdout);
  check_output();
}

// Whether path now names another file than fd (the log turned over).
bool replaced(const std::string& path, const Fd& fd) {
  struct stat now {};
  struct stat held {};
  if (::stat(path.c_str(), &now) != 0) return false;  // not made again yet
  if (!fd || ::fstat(fd.get(), &held) != 0) return true;
  return now.st_ino != held.st_ino || now.st_dev != held.st_dev;
}

std::string stamp_of(const tm& t) {
  char b[32];
  std::strftime(b, sizeof b, "%Y-%m-%d %H:%M:%S", &t);
  return std::string(b) + ".000";
}

// The earliest time stamp shown: "2024-05-01 09:03[:01]", "2024-05-01", "09:03[:01]"
// (today), or "N" with s, m, h or d: that long ago.
std::string since_stamp(const std::string& text) {
  const time_t now = ::time(nullptr);
  tm t{};
  ::localtime_r(&now, &t);
  if (!text.empty() && std::strchr("smhd", text.back())) {
    if (auto n = parse_number(text.substr(0, text.size() - 1), 0, 100000000)) {
      const long unit = text.back() == 's'   ? 1
                        : text.back() == 'm' ? 60
                        : text.back() == 'h' ? 3600
                                             : 86400;
      const time_t then = now - static_cast<time_t>(*n) * unit;
      ::localtime_r(&then, &t);
      return stamp_of(t);
    }
  }
  for (const char* form :
       {"%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M", "%Y-%m-%d", "%H:%M:%S", "%H:%M"}) {
    tm parsed = t;
    parsed.tm_hour = parsed.tm_min = parsed.tm_sec = 0;
    const char* end = ::strptime(text.c_str(), form, &parsed);
    if (end && *end == '\0') return stamp_of(parsed);
  }
  throw UsageError{"--since: '" + text +
                   "' is not a time (2024-05-01 09:03:01, 09:03, or 10m, 2h, 1d ago)"};
}

// The lines of text that pass --since, the last N of them when -n is given.
std::string chosen(const LogArgs& a, const std::string& text, const std::string& since) {
  std::deque<std::string> kept;
  size_t start = 0;
  for (size_t end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start + 1);
    if (!since.empty() && line.compare(0, kStampLength, since) < 0) continue;
    kept.push_back(std::move(line));
    if (a.lines && a.lines->given() && kept.size() > a.last) kept.pop_front();
  }
  std::string out;
  for (const std::string& line : kept) out += line;
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out;
}

// Waits until the log's folder changes or standard output's reader has gone; false
// for the latter.
bool wait_for_change(int watch) {
  pollfd fds[2] = {{watch, POLLIN, 0}, {STDOUT_FILENO, 0, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw Failure{std::string("cannot wait for the log: ") + std::strerror(errno)};
    }
    if (fds[1].revents & (POLLERR | POLLHUP)) return false;
    if (fds[0].revents) break;
  }
  char events[4096];
  while (::read(watch, events, sizeof events) > 0) {
  }
  return true;
}

void show_log(const LogArgs& a) {
  const std::string dir = vz::station_dir();
  const std::string path = vz::station_log_path(dir);
  const std::string since = a.since.empty() ? "" : since_stamp(a.since);
  // Watching starts before the log is read, so nothing written meanwhile is missed.
  Fd watch;
  if (a.follow) {
    watch.reset(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (!watch || ::inotify_add_watch(watch.get(), dir.c_str(),
                                      IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE) < 0)
      throw Failure{"cannot watch " + dir + ": " + std::strerror(errno)};
  }
  Fd old = open_log(vz::station_old_log_path(dir));
  Fd current = open_log(path);
  if (!old && !current) throw Failure{"no station log in " + dir};
  std::string text;
  if (old) read_rest(old, text);
  read_rest(current, text);
  write_out(chosen(a, text, since));
  while (a.follow && wait_for_change(watch.get())) {
    std::string more;
    read_rest(current, more);
    if (replaced(path, current)) {
      read_rest(current, more);  // what was written before the turnover
      current = open_log(path);
      read_rest(current, more);
    }
    write_out(more);
  }
}

}  // namespace

void add_log_command(Command& app) {
  auto a = std::make_shared<LogArgs>();
  Command& cmd = app.command(
      "log",
      "the station's log: start and stop, processes connecting and leaving, refused peers "
      "and requests, device changes");
  cmd.flag("-f,--follow", a->follow,
           "keep printing what the station adds, until interrupted or\nthe reader of the "
           "output goes");
  a->lines = &cmd.option("-n,--lines", a->last, "only the last N lines (before following)")
                  .type_name("N")
                  .number("a count (0 to 4294967295)", 0, kMax32);
  cmd.option("--since", a->since,
             "only lines from TIME on: 2024-05-01 09:03:01, 09:03 (today),\nor 10m, 2h, 1d ago")
      .type_name("TIME");
  cmd.run([a] { show_log(*a); });
}

}  // namespace vzctl
