// vzctl monitor: what crosses the station as it happens, one event per line, until
// interrupted (or --count events have been shown). The station filters what it sends;
// a line on standard error says when the monitor watches.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "command_parts.h"
#include "commands.h"
#include "numbers.h"
#include "protocol/station_dir.h"
#include "station_link.h"
#include "text_out.h"
#include "watch_events.h"

namespace vzctl {

namespace {

namespace proto = vz::proto;
using vz::client::ThreadQueue;

struct MonitorArgs {
  // The window, process, class and kind lists go into the station's filter; count 0 means no
  // limit.
  std::vector<uint32_t> windows;
  std::vector<std::string> processes;
  std::vector<std::string> classes;
  std::vector<std::string> kinds;
  uint64_t count = 0;
  bool json = false;
  bool compact = false;
};

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : ", ") + w;
  return out;
}

proto::WatchFilter filter_of(const MonitorArgs& a) {
  proto::WatchFilter f;
  // Windows and processes are copied as given.
  f.windows = a.windows;
  f.processes = a.processes;
  // Class names are kept in the machine's code page.
  for (const std::string& c : a.classes) {
    // A class name the code page cannot hold is a UsageError.
    auto ansi = to_ansi(c);
    if (!ansi)
      throw UsageError{"--class: '" + c + "' has characters the machine's code page cannot hold"};
    f.classes.push_back(*ansi);
  }
  for (const std::string& name : a.kinds) {
    // One kind name may stand for several kinds, and all of them are added.
    auto kinds = kinds_named(name);
    if (!kinds)
      throw UsageError{"--kind: unknown kind '" + name + "' (" + joined(kind_words()) + ")"};
    f.kinds.insert(f.kinds.end(), kinds->begin(), kinds->end());
  }
  auto too_many = [](size_t n) { return n > proto::kWatchFilterMax; };
  // Windows, processes and classes are each held to kWatchFilterMax; the kinds list has no limit
  // here.
  if (too_many(f.windows.size()) || too_many(f.processes.size()) || too_many(f.classes.size()))
    throw UsageError{"at most " + std::to_string(proto::kWatchFilterMax) +
                     " windows, processes or classes"};
  for (const auto* names : {&f.processes, &f.classes})
    for (const std::string& n : *names)
      if (n.empty() || n.size() > proto::kWatchNameMax)
        throw UsageError{"'" + n + "' is not a process or class name (1 to " +
                         std::to_string(proto::kWatchNameMax) + " bytes)"};
  return f;
}

// Prints the events as they come; stops after count of them (0: never). Losses are
// printed as they are told, and do not count.
class Printer {
 public:
  Printer(const MonitorArgs& a) : count_(a.count), json_(a.json), compact_(a.compact) {}

  // With count_ at 0 this is never true.
  bool done() const { return count_ && shown_ >= count_; }

  void on_packet(const vz::transport::Packet& p) {
    proto::WatchEvent e;
    // Once done, further packets are ignored; a packet that does not decode as a WatchEvent is
    // dropped without output.
    if (done() || !p.decode(e)) return;
    if (json_)
      print_json_line(json_line(e));
    else
      print_line(compact_ ? compact_line(e) : text_line(e));
    // Loss notices are printed but do not count toward --count.
    if (e.kind != proto::kWatchLost) ++shown_;
  }

 private:
  uint64_t count_;
  bool json_;
  bool compact_;
  uint64_t shown_ = 0;
};

void monitor(const MonitorArgs& a) {
  // The two forms cannot be combined.
  if (a.json && a.compact) throw UsageError{"--compact is a text form: not with --json"};
  proto::MonitorAttach attach;
  attach.filter = filter_of(a);
  // Shared because the handler lambda keeps its own copy.
  auto printer = std::make_shared<Printer>(a);
  ThreadQueue& q = station();
  constexpr uint16_t kEvent = proto::kind_of<proto::WatchEvent>;
  // The event handler is in place before the attach request is sent.
  ThreadQueue::register_handler(
      kEvent, [printer](ThreadQueue&, const vz::transport::Packet& p) { printer->on_packet(p); });
  ask(attach, "attaching a monitor");
  // Scripts wait for this line instead of polling the log.
  std::fprintf(stderr, "monitoring the station in %s\n", vz::station_dir().c_str());
  std::fflush(stderr);
  // Blocks for packets with no timeout; with no --count, the loop ends only by interrupt or by
  // Failure when the station goes away.
  while (!printer->done())
    if (!q.wait_packets(-1)) throw Failure{"the station went away"};
  // The handler is cleared only on a normal finish, not when Failure is thrown.
  ThreadQueue::register_handler(kEvent, nullptr);
}

}  // namespace

void add_monitor_command(Command& app) {
  auto a = std::make_shared<MonitorArgs>();
  Command& cmd = app.command(
      "monitor",
      "show what crosses the station as it happens: messages between windows and what sends "
      "returned, HID reports, device, session, power and tray events");
  cmd.option("--window", a->windows, "only events to or from this window (repeatable)")
      .type_name("HWND")
      .number("a window handle (1 to 0xffffffff)", 1, kMax32)
      .completes(Values::window);
  cmd.option("--process", a->processes,
             "only events to or from this process: a pid or a program\n"
             "name, * and ? match (repeatable)")
      .type_name("PID|NAME");
  cmd.option("--class", a->classes,
             "only events to or from windows of this class, * and ? match\n(repeatable)")
      .type_name("NAME");
  cmd.option("--kind", a->kinds, "only events of these kinds: " + joined(kind_words()))
      .type_name("KIND")
      .delimiter(',')
      .offer(kind_words());
  cmd.option("--count", a->count, "stop after N events")
      .type_name("N")
      .number("a count (1 to 4294967295)", 1, kMax32);
  cmd.flag("--compact", a->compact,
           "one short line per event: programs, names of messages and\nkeys, no handles or "
           "pointers");
  cmd.flag("--json", a->json, "one JSON document per event, one per line");
  cmd.run([a] { monitor(*a); });
}

}  // namespace vzctl
