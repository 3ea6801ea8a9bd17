/*
 * Tracks monitor connections, each with its filter and a count of missed events, and turns what
 * the station sees into WatchEvents for them. Attaching or detaching rewrites the monitor count in
 * a shared read-only flag, so senders can skip reporting while nobody watches. show stamps each
 * event with a sequence number and a time, frames it at most once and queues it to every monitor
 * whose filter passes it. Events for a monitor whose outbox is too full are dropped and counted,
 * and the count is delivered ahead of its next event or once its outbox drains. window and thread
 * describe either side of an event from the window table and the connections.
 */
#include "station/monitor_area.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "protocol/sealed_memory.h"
#include "protocol/station_dir.h"
#include "station/errors.h"

namespace vz::station {

namespace {

bool like(const std::string& pattern, const std::string& text) {
  return ::fnmatch(pattern.c_str(), text.c_str(), FNM_CASEFOLD) == 0;
}

// A process given as a pid or as a pattern of its program's file name.
bool party_is(const proto::WatchParty& p, const std::string& process) {
  // A pid party matches when the filter string is exactly its decimal pid; otherwise the string is
  // a case-insensitive pattern, so "vz*" matches the program "VZ-edit".
  if (p.pid != 0 && process == std::to_string(p.pid)) return true;
  return !p.program.empty() && like(process, p.program);
}

bool class_is(const proto::WatchParty& p, const std::string& pattern) {
  // A party with no window never matches a class pattern, not even "*".
  return p.hwnd != 0 && like(pattern, p.class_name);
}

template <typename T, typename Match>
bool either_side(const std::vector<T>& wanted, const proto::WatchEvent& e, Match matches) {
  // An empty list sets no limit; otherwise one wanted entry matching either the from side or the
  // to side is enough.
  if (wanted.empty()) return true;
  for (const T& w : wanted)
    if (matches(e.from, w) || matches(e.to, w)) return true;
  return false;
}

bool filter_fits(const proto::WatchFilter& f) {
  auto names_fit = [](const std::vector<std::string>& names) {
    return names.size() <= proto::kWatchFilterMax &&
           std::all_of(names.begin(), names.end(), [](const std::string& n) {
             // NUL is refused because fnmatch reads names as C strings and would stop at the first
             // one.
             return !n.empty() && n.size() <= proto::kWatchNameMax &&
                    n.find('\0') == std::string::npos;
           });
  };
  return f.windows.size() <= proto::kWatchFilterMax && f.kinds.size() <= proto::kWatchFilterMax &&
         names_fit(f.processes) && names_fit(f.classes);
}

}  // namespace

std::string MonitorArea::make_flag() {
  flag_memory_ = make_sealed_memory("vz-watch", sizeof(proto::WatchFlag), flag_fd_);
  if (!flag_memory_) return std::string("cannot make the watch flag: ") + std::strerror(errno);
  flag_ = static_cast<proto::WatchFlag*>(flag_memory_.get());
  return {};
}

Fd MonitorArea::share_flag() const {
  // F_DUPFD_CLOEXEC keeps the copy out of programs the station runs; when fcntl fails it returns
  // -1, which the Fd holds as empty.
  return Fd(::fcntl(flag_fd_.get(), F_DUPFD_CLOEXEC, 0));
}

void MonitorArea::set_flag() {
  if (flag_)
    flag_->monitors.store(static_cast<uint32_t>(monitors_.size()), std::memory_order_release);
}

void MonitorArea::set_displays(uint32_t count) {
  if (flag_) flag_->displays.store(count, std::memory_order_release);
}

uint32_t MonitorArea::handle(Conn& c, const proto::MonitorAttach& req, proto::Empty&) {
  if (!filter_fits(req.filter)) return kErrorInvalidParameter;
  // insert_or_assign lets a monitor attach again with a new filter; doing so also resets its lost
  // count to 0 and writes no log line.
  auto [it, added] = monitors_.insert_or_assign(c.id, Monitor{req.filter, 0});
  (void)it;
  if (added)
    log_.write("monitor attached: pid " + std::to_string(c.pid) + " (" +
               escape_controls(c.program) + ")");
  set_flag();
  return 0;
}

void MonitorArea::thread_gone(uint32_t conn) {
  if (!monitors_.erase(conn)) return;
  set_flag();
  log_.write("monitor detached");
}

bool MonitorArea::on_report(Conn& c, const Packet& p) {
  proto::WatchedMessage m;
  if (!p.decode(m) || m.data.size() > proto::kWatchDataMax || m.kind > proto::kWatchedResult)
    return false;
  if (!watching()) return true;  // the last monitor left while this was on its way
  proto::WatchEvent e;
  // Post and result map to their own kinds; every other accepted kind is shown as a send.
  e.kind = m.kind == proto::kWatchedPost     ? proto::kWatchPost
           : m.kind == proto::kWatchedResult ? proto::kWatchResult
                                             : proto::kWatchSend;
  e.from = thread(c);
  e.to = window(m.hwnd);
  e.msg = m.msg;
  e.wparam = m.wparam;
  e.lparam = m.lparam;
  e.marshal = m.marshal;
  e.data = std::move(m.data);
  e.data_size = m.data_size;
  e.send_id = m.send_id;
  e.result = m.result;
  e.handled = m.handled;
  show(std::move(e));
  return true;
}

bool MonitorArea::passes(const proto::WatchFilter& f, const proto::WatchEvent& e) {
  // Each of the four tests passes when its list is empty, so an empty filter passes every event;
  // every non-empty list must match.
  if (!f.kinds.empty() && std::find(f.kinds.begin(), f.kinds.end(), e.kind) == f.kinds.end())
    return false;
  return either_side(f.windows, e,
                     [](const proto::WatchParty& p, uint32_t hwnd) {
                       return p.hwnd != 0 && p.hwnd == hwnd;
                     }) &&
         either_side(f.processes, e, party_is) && either_side(f.classes, e, class_is);
}

void MonitorArea::show(proto::WatchEvent e) {
  if (!watching()) return;
  // seq counts every event shown while anyone watches, including ones a given monitor's filter
  // rejects, so each monitor sees gaps in the numbers.
  e.seq = ++seq_;
  e.time_us = wall_clock_us();
  // Message numbers from 0xC000 up take their name from the window table's registered names unless
  // the event already carries one.
  if (e.msg >= 0xC000 && e.msg_name.empty()) e.msg_name = windows_.registered_name(e.msg);
  std::vector<uint8_t> framed;  // made once, for the first monitor that wants it
  for (auto& [id, m] : monitors_) {
    Conn* c = conns_.find(id);
    if (!c || !passes(m.filter, e)) continue;
    if (framed.empty()) framed = transport::frame(e);
    // A monitor that does not keep up loses events rather than making the station hold
    // ever more for it; it hears how many once it has caught up.
    if (c->outbox_bytes + framed.size() > kWatchBacklogBytes) {
      // With the 4 MiB bound (4,194,304 bytes), a monitor that has 4,190,000 bytes waiting loses a
      // 5,000-byte event, because 4,195,000 is over the bound.
      ++m.lost;
      continue;
    }
    // The lost notice is queued ahead of this event, so the monitor learns of the gap before it
    // sees what follows.
    tell_lost(*c, m);
    conns_.queue(*c, framed);
  }
}

void MonitorArea::drained(Conn& c) {
  auto it = monitors_.find(c.id);
  if (it != monitors_.end()) tell_lost(c, it->second);
}

void MonitorArea::tell_lost(Conn& c, Monitor& m) {
  if (m.lost == 0) return;
  proto::WatchEvent e;
  e.kind = proto::kWatchLost;
  e.seq = seq_;  // the latest event shown by then
  e.time_us = wall_clock_us();
  e.lost = m.lost;
  // The count is reset before queueing, so the same losses are never reported twice.
  m.lost = 0;
  conns_.queue(c, transport::frame(e));
}

void MonitorArea::show_raised(proto::WatchKind kind, const Conn& c, uint32_t event, uint32_t id,
                              uint64_t value) {
  if (!watching()) return;
  proto::WatchEvent e;
  e.kind = kind;
  e.from = thread(c);
  e.event = event;
  e.id = id;
  e.wparam = value;
  show(std::move(e));
}

proto::WatchParty MonitorArea::window(uint32_t hwnd) {
  proto::WatchParty p;
  p.hwnd = hwnd;
  Window* w = windows_.find(hwnd);
  if (!w) return p;
  p.class_name = w->rec.class_name;
  p.pid = w->rec.pid;
  p.tid = w->rec.tid;
  if (Conn* owner = conns_.find(w->rec.conn)) p.program = owner->program;
  return p;
}

proto::WatchParty MonitorArea::thread(const Conn& c) {
  proto::WatchParty p;
  // Starting from the first top-level window keeps its hwnd and class; pid, tid and program are
  // then overwritten with the connection's own.
  if (uint32_t top = windows_.first_top_level(c.id)) p = window(top);
  p.pid = static_cast<uint32_t>(c.pid);
  p.tid = c.tid;
  p.program = c.program;
  return p;
}

proto::WatchParty MonitorArea::station() {
  proto::WatchParty p;
  p.program = "vz-station";
  return p;
}

}  // namespace vz::station
