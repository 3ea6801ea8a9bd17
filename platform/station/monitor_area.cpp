#include "station/monitor_area.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "protocol/sealed_memory.h"
#include "protocol/station_dir.h"

namespace vz::station {

namespace {

uint64_t wall_clock_us() {
  timeval tv{};
  ::gettimeofday(&tv, nullptr);
  return static_cast<uint64_t>(tv.tv_sec) * 1000000 + static_cast<uint64_t>(tv.tv_usec);
}

}  // namespace

std::string MonitorArea::make_flag() {
  flag_memory_ = make_sealed_memory("vz-watch", sizeof(proto::WatchFlag), flag_fd_);
  if (!flag_memory_) return std::string("cannot make the watch flag: ") + std::strerror(errno);
  flag_ = static_cast<proto::WatchFlag*>(flag_memory_.get());
  return {};
}

Fd MonitorArea::share_flag() const {
  return Fd(::fcntl(flag_fd_.get(), F_DUPFD_CLOEXEC, 0));
}

void MonitorArea::set_flag() {
  if (flag_)
    flag_->monitors.store(static_cast<uint32_t>(monitors_.size()), std::memory_order_release);
}

uint32_t MonitorArea::handle(Conn& c, const proto::MonitorAttach&, proto::Empty&) {
  if (monitors_.insert(c.id).second)
    log_.write("monitor attached: pid " + std::to_string(c.pid) + " (" + escaped(c.program) + ")");
  set_flag();
  return 0;
}

void MonitorArea::thread_gone(uint32_t conn) {
  if (!monitors_.erase(conn)) return;
  lost_.erase(conn);
  set_flag();
  log_.write("monitor detached");
}

bool MonitorArea::on_report(Conn& c, const Packet& p) {
  proto::WatchedMessage m;
  if (!p.decode(m) || m.data.size() > proto::kWatchDataMax) return false;
  if (!watching()) return true;  // the last monitor left while this was on its way
  proto::WatchEvent e;
  e.kind = m.posted ? proto::kWatchPost : proto::kWatchSend;
  e.from = thread(c);
  e.to = window(m.hwnd);
  e.msg = m.msg;
  e.wparam = m.wparam;
  e.lparam = m.lparam;
  e.marshal = m.marshal;
  e.data = std::move(m.data);
  e.data_size = m.data_size;
  show(std::move(e));
  return true;
}

void MonitorArea::show(proto::WatchEvent e) {
  if (!watching()) return;
  e.seq = ++seq_;
  e.time_us = wall_clock_us();
  if (e.msg >= 0xC000 && e.msg_name.empty()) e.msg_name = windows_.registered_name(e.msg);
  for (uint32_t id : monitors_) {
    Conn* c = conns_.find(id);
    if (!c) continue;
    // A monitor that does not keep up loses events rather than making the station
    // hold ever more for it; the next event it gets says how many.
    uint32_t& lost = lost_[id];
    if (c->outbox.size() >= kWatchBacklog) {
      ++lost;
      continue;
    }
    e.lost = lost;
    lost = 0;
    conns_.queue(*c, transport::frame(e));
  }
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
  for (uint32_t hwnd : windows_.owned_by(c.id)) {
    Window* w = windows_.find(hwnd);
    if (w && w->rec.parent == 0) {
      p = window(hwnd);
      break;
    }
  }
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
