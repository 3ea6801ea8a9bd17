// vzctl status: whether a station runs here, its pid and directory, and the programs
// connected to it with their threads.
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>

#include "cli.h"
#include "command_parts.h"
#include "commands.h"
#include "protocol/station_dir.h"
#include "station_link.h"
#include "text_out.h"

namespace vzctl {

namespace {

// One entry per pid. Each of the pid's connections counts as one thread, and their window counts
// are added up.
struct Program {
  std::string name;
  uint32_t threads = 0;
  uint32_t windows = 0;
};

// "2024-05-01 09:03:01", local time.
std::string local_time(uint64_t time_us) {
  // Microseconds become whole seconds; the fraction is dropped.
  time_t seconds = static_cast<time_t>(time_us / 1000000);
  tm local{};
  ::localtime_r(&seconds, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
  return buf;
}

void status(bool json) {
  const std::string dir = vz::station_dir();
  try {
    // The station is checked first. With --json, a missing station still prints a document with
    // running false and the reason before the Failure is rethrown.
    station();
  } catch (const Failure& none) {
    if (json) print_json({{"running", false}, {"directory", dir}, {"why", none.message}});
    throw;
  }
  auto info = ask(vz::proto::StationStatus{}, "asking the station");
  // This command's own connection is one of them: it is left out.
  const uint32_t own = station().conn();
  std::map<uint32_t, Program> programs;  // by pid, in pid order
  for (const auto& c : info.connections) {
    if (c.conn == own) continue;
    // The first connection of a pid creates its entry. Each later one overwrites the name, so the
    // last connection's program name is kept.
    Program& p = programs[c.pid];
    p.name = c.program;
    ++p.threads;
    p.windows += c.windows;
  }
  if (json) {
    Json list = Json::array();
    for (const auto& [pid, p] : programs)
      list.push_back(
          {{"pid", pid}, {"program", p.name}, {"threads", p.threads}, {"windows", p.windows}});
    print_json({{"running", true},
                {"directory", dir},
                {"pid", info.pid},
                {"started_us", info.started_us},
                {"persistent", info.persistent != 0},
                {"programs", list}});
    return;
  }
  std::printf("station running in %s\n", vz::escape_controls(dir).c_str());
  std::printf("pid %u, since %s, %s\n", info.pid, local_time(info.started_us).c_str(),
              info.persistent ? "runs until stopped" : "ends when idle");
  // For example "1 program connected" or "3 programs connected".
  std::printf("%zu program%s connected\n", programs.size(), programs.size() == 1 ? "" : "s");
  for (const auto& [pid, p] : programs)
    std::printf("  %u %s threads=%u windows=%u\n", pid, vz::escape_controls(p.name).c_str(),
                p.threads, p.windows);
}

}  // namespace

void add_status_command(Command& app) {
  // Shared so the run lambda still sees the flag the option sets.
  auto json = std::make_shared<bool>(false);
  Command& cmd = app.command(
      "status", "whether a station runs, its pid and directory, and the programs connected");
  add_json_flag(cmd, *json);
  cmd.run([json] { status(*json); });
}

}  // namespace vzctl
