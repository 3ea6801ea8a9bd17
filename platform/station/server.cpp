#include "station/server.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "protocol/text.h"
#include "station/errors.h"

namespace vz::station {

namespace {

enum Tag : uint64_t { kListenTag = 1, kConnTag = 2, kProcessTag = 3 };
uint64_t tag(Tag t, uint64_t id) {
  return (static_cast<uint64_t>(t) << 56) | id;
}

constexpr uint64_t kIdleExitMs = 3000;
constexpr int kQueueBytes = 4 << 20;
constexpr size_t kMaxName = 256;
constexpr uint32_t kWsChild = 0x40000000;
constexpr int32_t kGwlWndProc = -4;
constexpr int32_t kDwlpDlgProc = 8;

bool matches(const std::string& want, const std::string& have) {
  return ascii_lower(want) == ascii_lower(have);
}

}  // namespace

Server::Server(std::string dir, bool persistent) : dir_(std::move(dir)), persistent_(persistent) {}

Server::~Server() {
  if (pump_) ::munmap(pump_, sizeof(PumpSlot) * kPumpSlots);
}

std::string Server::start() {
  if (auto err = ensure_private_dir(dir_); !err.empty()) return err;

  // One station per directory: the lock is held for the station's whole life.
  int lock = ::open((dir_ + "/station.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) return "a station already runs in " + dir_;
  (void)lock;  // released by the kernel when the station exits

  auto pump_path = station_pump_path(dir_);
  Fd pump(::open(pump_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  size_t pump_size = sizeof(PumpSlot) * kPumpSlots;
  if (!pump || ::ftruncate(pump.get(), static_cast<off_t>(pump_size)) != 0)
    return "cannot create " + pump_path + ": " + std::strerror(errno);
  void* map = ::mmap(nullptr, pump_size, PROT_READ | PROT_WRITE, MAP_SHARED, pump.get(), 0);
  if (map == MAP_FAILED) return "cannot map " + pump_path + ": " + std::strerror(errno);
  pump_ = static_cast<PumpSlot*>(map);

  auto live_path = station_windows_path(dir_);
  Fd live(::open(live_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!live || ::ftruncate(live.get(), kLiveWindowSlots) != 0)
    return "cannot create " + live_path + ": " + std::strerror(errno);
  void* live_map =
      ::mmap(nullptr, kLiveWindowSlots, PROT_READ | PROT_WRITE, MAP_SHARED, live.get(), 0);
  if (live_map == MAP_FAILED) return "cannot map " + live_path + ": " + std::strerror(errno);
  windows_.publish_to(static_cast<std::atomic<uint8_t>*>(live_map));
  for (uint32_t i = kPumpSlots; i-- > 1;) free_slots_.push_back(i);  // slot 0 stays unused

  auto path = station_socket_path(dir_);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return "station path too long: " + path;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ::unlink(path.c_str());  // we hold the lock, so any socket left there is stale
  listen_.reset(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listen_ || ::bind(listen_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_.get(), 128) != 0)
    return "cannot listen on " + path + ": " + std::strerror(errno);

  epoll_.reset(::epoll_create1(EPOLL_CLOEXEC));
  if (!epoll_) return std::string("epoll: ") + std::strerror(errno);
  watch(listen_.get(), tag(kListenTag, 0), EPOLLIN);
  idle_since_ms_ = monotonic_ms();
  return {};
}

void Server::watch(int fd, uint64_t t, uint32_t events) {
  epoll_event ev{};
  ev.events = events;
  ev.data.u64 = t;
  if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &ev) != 0)
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_MOD, fd, &ev);
}

int Server::run() {
  epoll_event events[64];
  while (!stopping_) {
    int n = ::epoll_wait(epoll_.get(), events, 64, next_deadline_ms(1000));
    if (n < 0 && errno != EINTR) return 1;
    for (int i = 0; i < n; ++i) {
      uint64_t t = events[i].data.u64;
      auto kind = static_cast<Tag>(t >> 56);
      uint64_t id = t & ((1ull << 56) - 1);
      if (kind == kListenTag) {
        accept_clients();
      } else if (kind == kConnTag) {
        if (events[i].events & EPOLLOUT) on_writable(static_cast<uint32_t>(id));
        if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR))
          on_readable(static_cast<uint32_t>(id));
      } else if (kind == kProcessTag) {
        on_process_exit(static_cast<pid_t>(id));
      }
    }
    expire_station_sends();
    if (!persistent_ && conns_.empty() && monotonic_ms() - idle_since_ms_ > kIdleExitMs) break;
  }
  for (auto& [id, c] : conns_) flush(c);
  ::unlink(station_socket_path(dir_).c_str());
  return 0;
}

void Server::accept_clients() {
  for (;;) {
    int fd = ::accept4(listen_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    Fd sock(fd);
    ucred cred{};
    socklen_t len = sizeof cred;
    // Only this user's programs may use the station.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid())
      continue;
    int size = kQueueBytes;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    uint32_t id = next_conn_++;
    Conn& c = conns_[id];
    c.id = id;
    c.pid = cred.pid;
    c.fd = std::move(sock);
    watch(c.fd.get(), tag(kConnTag, id), EPOLLIN);
  }
}

Conn* Server::find_conn(uint32_t id) {
  auto it = conns_.find(id);
  return it == conns_.end() ? nullptr : &it->second;
}

void Server::on_readable(uint32_t id) {
  Packet p;
  for (int budget = 64; budget > 0; --budget) {
    Conn* c = find_conn(id);
    if (!c) return;
    auto r = transport::recv_packet(c->fd.get(), p, true);
    if (r == transport::Result::kAgain) return;
    if (r != transport::Result::kOk) {
      // Closed, or a packet we cannot even frame: the client is gone or broken.
      drop(id);
      return;
    }
    dispatch(*c, p);
  }
}

void Server::on_writable(uint32_t id) {
  if (Conn* c = find_conn(id)) flush(*c);
}

template <typename Req>
void Server::serve(Conn& c, const Packet& p) {
  uint16_t reply_kind = Req::kind | proto::kReplyBit;
  Req req;
  if (!p.decode(req)) {
    queue(c, transport::frame(reply_kind, proto::Empty{}, kErrorInvalidData));
    return;
  }
  typename Req::Reply rep;
  endpoint_to_send_.reset();
  uint32_t err = handle(c, req, rep);
  if (err == kReplyLater) return;
  if (err) {
    queue(c, transport::frame(reply_kind, proto::Empty{}, err));
    return;
  }
  queue(c, transport::frame(reply_kind, rep), std::move(endpoint_to_send_));
}

namespace {
template <typename... R>
constexpr bool known_kind(uint16_t kind, proto::TypeList<R...>) {
  return ((kind == R::kind) || ...);
}
}  // namespace

void Server::dispatch(Conn& c, const Packet& p) {
  uint16_t kind = p.header().kind;
  if (!c.greeted && kind != proto::kHello) {
    drop(c.id);  // a client must introduce itself first
    return;
  }
  bool served = [&]<typename... R>(proto::TypeList<R...>) {
    return ((kind == R::kind ? (serve<R>(c, p), true) : false) || ...);
  }(proto::Requests{});
  if (served) return;
  if (kind == proto::kSentReply) return on_sent_reply(c, p);
  if (kind == proto::kHidRead) return on_hid_read(c, p);
  queue(c, transport::frame(static_cast<uint16_t>(kind | proto::kReplyBit), proto::Empty{},
                            kErrorInvalidFunction));
}

void Server::queue(Conn& c, std::vector<uint8_t> bytes, Fd fd) {
  c.outbox.push_back(Outgoing{std::move(bytes), std::move(fd)});
  flush(c);
}

void Server::flush(Conn& c) {
  while (!c.outbox.empty()) {
    Outgoing& o = c.outbox.front();
    int f = o.fd.get();
    auto r =
        transport::send_packet(c.fd.get(), o.bytes, f >= 0 ? &f : nullptr, f >= 0 ? 1 : 0, true);
    if (r == transport::Result::kAgain) {
      if (!c.waiting_out) {
        c.waiting_out = true;
        watch(c.fd.get(), tag(kConnTag, c.id), EPOLLIN | EPOLLOUT);
      }
      return;
    }
    c.outbox.pop_front();  // sent, or the peer is gone (its close will be seen as readable)
  }
  if (c.waiting_out) {
    c.waiting_out = false;
    watch(c.fd.get(), tag(kConnTag, c.id), EPOLLIN);
  }
}

void Server::drop(uint32_t id) {
  auto it = conns_.find(id);
  if (it == conns_.end()) return;
  Conn& c = it->second;
  ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, c.fd.get(), nullptr);
  // A thread's windows end with it.
  for (uint32_t h : windows_.owned_by(id)) windows_.destroy(h);
  if (c.slot) {
    pump_[c.slot].gen.fetch_add(1);
    free_slots_.push_back(c.slot);
  }
  std::set<uint32_t> holders = std::move(c.holders);
  conns_.erase(it);
  hid_.forget_conn(id);
  forget_notices_of(id);
  forget_station_sends_to(id);
  // Senders waiting on this queue must not wait forever.
  auto gone = transport::frame(proto::kThreadGone, proto::ThreadGone{id});
  for (uint32_t h : holders)
    if (Conn* other = find_conn(h)) queue(*other, gone);
  for (auto& [oid, other] : conns_) other.holders.erase(id);
  if (conns_.empty()) idle_since_ms_ = monotonic_ms();
}

void Server::on_process_exit(pid_t pid) {
  auto it = processes_.find(pid);
  if (it == processes_.end()) return;
  ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, it->second.pidfd.get(), nullptr);
  std::vector<uint32_t> ids;
  for (auto& [id, c] : conns_)
    if (c.pid == pid) ids.push_back(id);
  for (uint32_t id : ids) drop(id);
  named_.release_all(pid);
  hid_.close_all_of(pid);
  processes_.erase(it);
}

proto::WindowRecord Server::record_of(const Window& w) {
  proto::WindowRecord r = w.rec;
  if (Desktop* d = windows_.desktop(r.desktop)) r.desktop_name = d->name;
  return r;
}

// ---- handlers ----

uint32_t Server::handle(Conn& c, const proto::Hello& req, proto::HelloReply& rep) {
  if (c.greeted) return kErrorInvalidFunction;
  if (req.version != proto::kVersion || req.exe.size() > 4096 || req.desktop.size() > kMaxName)
    return kErrorInvalidParameter;
  if (free_slots_.empty()) return kErrorNotEnoughMemory;
  c.tid = req.tid;
  auto [pit, fresh] = processes_.try_emplace(c.pid);
  Process& proc = pit->second;
  if (fresh) {
    proc.pid = c.pid;
    proc.exe = req.exe;
    if (!req.desktop.empty()) {
      Desktop* d = windows_.desktop_by_name(req.desktop);
      proc.start_desktop = d ? d->id : windows_.add_desktop(req.desktop);
    }
    proc.pidfd.reset(static_cast<int>(::syscall(SYS_pidfd_open, c.pid, 0)));
    if (proc.pidfd)
      watch(proc.pidfd.get(), tag(kProcessTag, static_cast<uint64_t>(c.pid)), EPOLLIN);
  }
  c.desktop = proc.start_desktop;
  c.slot = free_slots_.back();
  free_slots_.pop_back();
  PumpSlot& s = pump_[c.slot];
  s.last_pump_ms.store(monotonic_ms());
  s.waiting.store(0);
  s.gen.fetch_add(1);
  c.greeted = true;
  rep = {c.id, c.slot, s.gen.load(), c.desktop};
  return 0;
}

uint32_t Server::handle(Conn&, const proto::Shutdown&, proto::Empty&) {
  stopping_ = true;
  return 0;
}

uint32_t Server::handle(Conn& c, const proto::GetEndpoint& req, proto::EndpointReply& rep) {
  Conn* target = find_conn(req.conn);
  if (!target || !target->greeted) return kErrorInvalidParameter;
  endpoint_to_send_.reset(::fcntl(target->fd.get(), F_DUPFD_CLOEXEC, 0));
  if (!endpoint_to_send_) return kErrorNotEnoughMemory;
  target->holders.insert(c.id);
  rep = {target->id, static_cast<uint32_t>(target->pid), target->tid, target->slot,
         pump_[target->slot].gen.load()};
  return 0;
}

uint32_t Server::handle(Conn& c, const proto::CreateWindow& req, proto::CreateWindowReply& rep) {
  if (req.class_name.empty() || req.class_name.size() > kMaxName || req.title.size() > 65535)
    return kErrorInvalidParameter;
  proto::WindowRecord r;
  r.desktop = c.desktop;
  if (req.parent) {
    Window* p = windows_.find(req.parent);
    if (!p) return kErrorInvalidWindowHandle;
    r.desktop = p->rec.desktop;
  } else if (req.style & kWsChild) {
    return kErrorTlwWithWsChild;
  }
  if (req.owner && !windows_.find(req.owner)) return kErrorInvalidWindowHandle;
  r.conn = c.id;
  r.pid = static_cast<uint32_t>(c.pid);
  r.tid = c.tid;
  r.class_name = req.class_name;
  r.title = req.title;
  r.style = req.style;
  r.exstyle = req.exstyle;
  r.parent = req.parent;
  r.owner = req.parent ? 0 : req.owner;
  r.id = req.id;
  r.x = req.x;
  r.y = req.y;
  r.width = req.width;
  r.height = req.height;
  rep.hwnd = windows_.create(std::move(r));
  return 0;
}

uint32_t Server::handle(Conn& c, const proto::DestroyWindow& req, proto::HandleList& rep) {
  Window* w = windows_.find(req.hwnd);
  if (!w) return kErrorInvalidWindowHandle;
  if (w->rec.conn != c.id) return kErrorAccessDenied;  // only the owning thread may destroy
  rep.handles = windows_.destroy(req.hwnd);
  return 0;
}

uint32_t Server::handle(Conn&, const proto::WindowInfo& req, proto::WindowRecord& rep) {
  Window* w = windows_.find(req.hwnd);
  if (!w) return kErrorInvalidWindowHandle;
  rep = record_of(*w);
  return 0;
}

uint32_t Server::handle(Conn& c, const proto::ListWindows& req, proto::WindowList& rep) {
  if (req.parent && !windows_.find(req.parent)) return kErrorInvalidWindowHandle;
  uint32_t desktop = req.desktop == proto::kCallerDesktop ? c.desktop : req.desktop;
  for (const Window* w : windows_.list(desktop, req.parent, req.tid)) {
    if (req.match_class && !matches(req.class_name, w->rec.class_name)) continue;
    if (req.match_title && w->rec.title != req.title) continue;
    rep.windows.push_back(record_of(*w));
  }
  return 0;
}

uint32_t Server::handle(Conn&, const proto::SetWindowText& req, proto::Empty&) {
  Window* w = windows_.find(req.hwnd);
  if (!w) return kErrorInvalidWindowHandle;
  if (req.title.size() > 65535) return kErrorInvalidParameter;
  w->rec.title = req.title;
  return 0;
}

uint32_t Server::handle(Conn&, const proto::GetWindowLong& req, proto::LongValue& rep) {
  Window* w = windows_.find(req.hwnd);
  if (!w) return kErrorInvalidWindowHandle;
  auto v = windows_.get_long(*w, req.index);
  if (!v) return kErrorInvalidIndex;
  rep.value = *v;
  return 0;
}

uint32_t Server::handle(Conn& c, const proto::SetWindowLong& req, proto::LongValue& rep) {
  Window* w = windows_.find(req.hwnd);
  if (!w) return kErrorInvalidWindowHandle;
  // Procedure addresses (the window's, a dialog's) mean nothing outside their own
  // process, and letting another process set one would let it choose what runs there.
  bool procedure = req.index == kGwlWndProc ||
                   (req.index == kDwlpDlgProc && ascii_lower(w->rec.class_name) == "#32770");
  if (procedure && w->rec.pid != static_cast<uint32_t>(c.pid)) return kErrorAccessDenied;
  auto old = windows_.set_long(*w, req.index, req.value);
  if (!old) return kErrorInvalidIndex;
  rep.value = *old;
  return 0;
}

uint32_t Server::handle(Conn&, const proto::SetProp& req, proto::Empty&) {
  Window* w = windows_.find(req.hwnd);
  if (!w) return kErrorInvalidWindowHandle;
  if (req.name.empty() || req.name.size() > kMaxName) return kErrorInvalidParameter;
  w->props[ascii_lower(req.name)] = {req.name, req.value};
  return 0;
}

uint32_t Server::handle(Conn&, const proto::GetProp& req, proto::PropValue& rep) {
  Window* w = windows_.find(req.hwnd);
  if (!w) return kErrorInvalidWindowHandle;
  auto it = w->props.find(ascii_lower(req.name));
  if (it != w->props.end()) rep = {1, it->second.value};
  return 0;
}

uint32_t Server::handle(Conn&, const proto::RemoveProp& req, proto::PropValue& rep) {
  Window* w = windows_.find(req.hwnd);
  if (!w) return kErrorInvalidWindowHandle;
  auto it = w->props.find(ascii_lower(req.name));
  if (it != w->props.end()) {
    rep = {1, it->second.value};
    w->props.erase(it);
  }
  return 0;
}

uint32_t Server::handle(Conn&, const proto::ListProps& req, proto::PropList& rep) {
  Window* w = windows_.find(req.hwnd);
  if (!w) return kErrorInvalidWindowHandle;
  for (const auto& [key, prop] : w->props) rep.props.push_back(prop);
  return 0;
}

uint32_t Server::handle(Conn&, const proto::RegisterMessage& req, proto::MessageNumber& rep) {
  if (req.name.empty() || req.name.size() > kMaxName) return kErrorInvalidParameter;
  rep.msg = windows_.register_message(req.name);
  return rep.msg ? 0 : kErrorNotEnoughMemory;
}

uint32_t Server::handle(Conn&, const proto::SetForeground& req, proto::Empty&) {
  Window* w = windows_.find(req.hwnd);
  if (!w) return kErrorInvalidWindowHandle;
  if (Desktop* d = windows_.desktop(w->rec.desktop)) d->foreground = req.hwnd;
  return 0;
}

uint32_t Server::handle(Conn& c, const proto::GetForeground&, proto::WindowHandle& rep) {
  Desktop* d = windows_.desktop(c.desktop);
  rep.hwnd = d && windows_.find(d->foreground) ? d->foreground : 0;
  return 0;
}

uint32_t Server::handle(Conn&, const proto::OpenDesktop& req, proto::DesktopId& rep) {
  if (req.name.empty() || req.name.size() > kMaxName || req.name.find('\\') != std::string::npos)
    return kErrorInvalidName;
  if (Desktop* d = windows_.desktop_by_name(req.name)) {
    rep.desktop = d->id;
    return 0;
  }
  if (!req.create) return kErrorFileNotFound;
  rep.desktop = windows_.add_desktop(req.name);
  return 0;
}

uint32_t Server::handle(Conn& c, const proto::SetThreadDesktop& req, proto::Empty&) {
  if (!windows_.desktop(req.desktop)) return kErrorInvalidHandle;
  // A thread that already owns windows cannot move to another desktop.
  if (req.desktop != c.desktop && !windows_.owned_by(c.id).empty()) return kErrorBusy;
  c.desktop = req.desktop;
  return 0;
}

uint32_t Server::handle(Conn& c, const proto::GetThreadDesktop& req, proto::DesktopId& rep) {
  if (req.tid == 0 || req.tid == c.tid) {
    rep.desktop = c.desktop;
    return 0;
  }
  for (auto& [id, other] : conns_) {
    if (other.greeted && other.tid == req.tid) {
      rep.desktop = other.desktop;
      return 0;
    }
  }
  return kErrorInvalidParameter;
}

uint32_t Server::handle(Conn&, const proto::CloseDesktop& req, proto::Empty&) {
  return windows_.desktop(req.desktop) ? 0 : kErrorInvalidHandle;
}

uint32_t Server::handle(Conn&, const proto::MoveWindow& req, proto::Empty&) {
  Window* w = windows_.find(req.hwnd);
  if (!w) return kErrorInvalidWindowHandle;
  if (req.move) {
    w->rec.x = req.x;
    w->rec.y = req.y;
  }
  if (req.size) {
    w->rec.width = req.width;
    w->rec.height = req.height;
  }
  return 0;
}

uint32_t Server::handle(Conn&, const proto::TrayIcon& req, proto::Empty&) {
  auto it = std::find_if(tray_.begin(), tray_.end(), [&](const proto::TrayRecord& t) {
    return t.owner == req.icon.owner && t.id == req.icon.id;
  });
  switch (req.op) {
    case proto::kTrayAdd:
      if (it != tray_.end() || !windows_.find(req.icon.owner)) return kErrorInvalidParameter;
      if (req.icon.image.size() > kMaxName || req.icon.tip.size() > kMaxName)
        return kErrorInvalidParameter;
      tray_.push_back(req.icon);
      return 0;
    case proto::kTrayModify:
      if (it == tray_.end()) return kErrorInvalidParameter;
      if (req.icon.image.size() > kMaxName || req.icon.tip.size() > kMaxName)
        return kErrorInvalidParameter;
      *it = req.icon;
      return 0;
    case proto::kTrayDelete:
      if (it == tray_.end()) return kErrorInvalidParameter;
      tray_.erase(it);
      return 0;
  }
  return kErrorInvalidParameter;
}

uint32_t Server::handle(Conn&, const proto::ListTray&, proto::TrayList& rep) {
  // Icons whose owner window is gone are dropped, as the shell does when it notices.
  std::erase_if(tray_, [&](const proto::TrayRecord& t) { return !windows_.find(t.owner); });
  rep.icons = tray_;
  return 0;
}

uint32_t Server::handle(Conn& c, const proto::SemaphoreOpen& req, proto::SemaphoreOpened& rep) {
  if (req.name.empty() || req.name.size() > kMaxName || req.maximum <= 0 || req.initial < 0 ||
      req.initial > req.maximum)
    return kErrorInvalidParameter;
  bool existed = false;
  rep.id = named_.open(c.pid, req.name, req.initial, req.maximum, req.create != 0, existed);
  rep.existed = existed ? 1 : 0;
  return rep.id ? 0 : kErrorFileNotFound;
}

uint32_t Server::handle(Conn& c, const proto::SemaphoreAcquire& req, proto::Acquired& rep) {
  NamedSemaphore* s = named_.find(req.id, c.pid);
  if (!s) return kErrorInvalidHandle;
  rep.acquired = s->count > 0 ? 1 : 0;
  if (rep.acquired && req.take) --s->count;
  return 0;
}

uint32_t Server::handle(Conn& c, const proto::SemaphoreRelease& req, proto::PreviousCount& rep) {
  NamedSemaphore* s = named_.find(req.id, c.pid);
  if (!s) return kErrorInvalidHandle;
  if (req.count <= 0 || req.count > s->maximum - s->count) return kErrorTooManyPosts;
  rep.previous = s->count;
  s->count += req.count;
  return 0;
}

uint32_t Server::handle(Conn& c, const proto::SemaphoreClose& req, proto::Empty&) {
  return named_.close(req.id, c.pid) ? 0 : kErrorInvalidHandle;
}

uint32_t Server::handle(Conn& c, const proto::Leave&, proto::Empty&) {
  for (uint32_t h : windows_.owned_by(c.id)) windows_.destroy(h);
  return 0;
}

}  // namespace vz::station
