// vzctl monitor: what crosses the station as it happens, one event per line, until
// interrupted (or --count events have been shown).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "command_parts.h"
#include "commands.h"
#include "numbers.h"
#include "station_link.h"
#include "text_out.h"
#include "watch_events.h"

namespace vzctl {

namespace {

namespace proto = vz::proto;
using vz::client::ThreadQueue;

struct MonitorArgs {
  std::vector<uint32_t> windows;
  std::vector<std::string> processes;
  std::vector<std::string> classes;
  std::vector<std::string> kinds;
  uint64_t count = 0;
  bool json = false;
};

WatchFilter filter_of(const MonitorArgs& a) {
  WatchFilter f;
  f.windows.insert(a.windows.begin(), a.windows.end());
  f.processes = a.processes;
  f.classes = a.classes;
  for (const std::string& name : a.kinds) {
    auto kinds = kinds_named(name);
    if (!kinds) {
      std::string known;
      for (const auto& w : kind_words()) known += (known.empty() ? "" : ", ") + w;
      throw UsageError{"--kind: unknown kind '" + name + "' (" + known + ")"};
    }
    f.kinds.insert(kinds->begin(), kinds->end());
  }
  return f;
}

// Prints the events as they come; stops after count of them (0: never).
class Printer {
 public:
  Printer(WatchFilter filter, uint64_t count, bool json)
      : filter_(std::move(filter)), count_(count), json_(json) {}

  bool done() const { return count_ && shown_ >= count_; }

  void on_packet(const vz::transport::Packet& p) {
    proto::WatchEvent e;
    if (done() || !p.decode(e)) return;
    if (e.lost && !json_) std::printf("-- %u events lost: the monitor read too slowly\n", e.lost);
    if (!filter_.passes(e)) return;
    if (json_) {
      print_json_line(json_line(e));
    } else {
      std::printf("%s\n", text_line(e).c_str());
      std::fflush(stdout);
    }
    ++shown_;
  }

 private:
  WatchFilter filter_;
  uint64_t count_;
  bool json_;
  uint64_t shown_ = 0;
};

void monitor(const MonitorArgs& a) {
  auto printer = std::make_shared<Printer>(filter_of(a), a.count, a.json);
  ThreadQueue& q = station();
  constexpr uint16_t kEvent = proto::kind_of<proto::WatchEvent>;
  ThreadQueue::register_handler(
      kEvent, [printer](ThreadQueue&, const vz::transport::Packet& p) { printer->on_packet(p); });
  ask(proto::MonitorAttach{}, "attaching a monitor");
  while (!printer->done())
    if (!q.wait_packets(-1)) throw Failure{"the station went away"};
  ThreadQueue::register_handler(kEvent, nullptr);
}

}  // namespace

void add_monitor_command(Command& app) {
  auto a = std::make_shared<MonitorArgs>();
  Command* cmd = &app.command(
      "monitor",
      "show what crosses the station as it happens: messages between windows, HID reports, "
      "device, session, power and tray events");
  cmd->option("--window", a->windows, "only events to or from this window (repeatable)")
      .type_name("HWND")
      .number("a window handle (1 to 0xffffffff)", 1, kMax32);
  cmd->option("--process", a->processes,
              "only events to or from this process: a pid or a program name (repeatable)")
      .type_name("PID|NAME");
  cmd->option("--class", a->classes, "only events to or from windows of this class")
      .type_name("NAME");
  std::string kinds;
  for (const auto& w : kind_words()) kinds += (kinds.empty() ? "" : ", ") + w;
  cmd->option("--kind", a->kinds, "only events of these kinds: " + kinds)
      .type_name("KIND")
      .delimiter(',');
  cmd->option("--count", a->count, "stop after N events")
      .type_name("N")
      .number("a count (1 to 4294967295)", 1, kMax32);
  cmd->flag("--json", a->json, "one JSON document per event, one per line");
  cmd->run([a] { monitor(*a); });
}

}  // namespace vzctl
