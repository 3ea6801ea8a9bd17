#include "station/server.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <concepts>
#include <cstring>
#include <type_traits>

#include "protocol/station_dir.h"
#include "station/errors.h"
#include "station/limits.h"

namespace vz::station {

namespace {

constexpr uint64_t kIdleExitMs = 3000;

template <typename Area, typename Req>
concept Serves = requires(Area& a, Conn& c, const Req& r, typename Req::Reply& rep) {
  { a.handle(c, r, rep) } -> std::same_as<uint32_t>;
};
template <typename Area, typename Req>
concept ServesWithDescriptor = requires(Area& a, Conn& c, const Req& r, typename Req::Reply& rep,
                                        Fd& fd) {
  { a.handle(c, r, rep, fd) } -> std::same_as<uint32_t>;
};

// How many of the areas have a handler for Req.
template <typename Req, typename Areas>
struct HandlerCount;
template <typename Req, typename... Area>
struct HandlerCount<Req, std::tuple<Area&...>> {
  static constexpr size_t value =
      (size_t{0} + ... + (Serves<Area, Req> || ServesWithDescriptor<Area, Req> ? 1 : 0));
};

}  // namespace

Server::Server(std::string dir, bool persistent) : dir_(std::move(dir)), persistent_(persistent) {}

void Server::add_profile_devices(const machine::Profile& profile) {
  hid_.add_profile_devices(profile.hid_devices);
  sound_.add_profile_devices(profile.sound.devices);
}

std::string Server::start() {
  if (auto err = ensure_private_dir(dir_); !err.empty()) return err;

  // One station per directory: the lock is held for the station's whole life.
  int lock = ::open((dir_ + "/station.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) return "a station already runs in " + dir_;
  (void)lock;  // released by the kernel when the station exits

  if (auto err = pump_.map(dir_); !err.empty()) return err;
  std::string err;
  void* live = map_table_file(station_windows_path(dir_), proto::kLiveWindowSlots, err);
  if (!live) return err;
  windows_.table().publish_to(static_cast<std::atomic<uint8_t>*>(live));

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

  if (auto err = poller_.open(); !err.empty()) return err;
  poller_.watch(listen_.get(), Poller::Source::kListen, 0, EPOLLIN);
  idle_since_ms_ = monotonic_ms();
  return {};
}

int Server::run() {
  std::vector<Poller::Event> events;
  while (!stopping_) {
    if (!poller_.wait(sends_.next_deadline_ms(1000), events)) return 1;
    for (const Poller::Event& e : events) {
      auto id = static_cast<uint32_t>(e.id);
      switch (e.source) {
        case Poller::Source::kListen:
          accept_clients();
          break;
        case Poller::Source::kConn:
          if (e.events & EPOLLOUT)
            if (Conn* c = conns_.find(id)) conns_.flush(*c);
          if (e.events & (EPOLLIN | EPOLLHUP | EPOLLERR)) on_readable(id);
          break;
        case Poller::Source::kProcess:
          on_process_exit(static_cast<pid_t>(e.id));
          break;
      }
    }
    sends_.expire();
    if (!persistent_ && conns_.empty() && monotonic_ms() - idle_since_ms_ > kIdleExitMs) break;
  }
  conns_.flush_all();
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
    conns_.add(std::move(sock), cred.pid);
  }
}

void Server::on_readable(uint32_t id) {
  Packet p;
  for (int budget = 64; budget > 0; --budget) {
    Conn* c = conns_.find(id);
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

template <typename Req>
void Server::serve(Conn& c, const Packet& p) {
  static_assert(HandlerCount<Req, decltype(areas())>::value == 1,
                "every request has exactly one handler among the station's areas");
  Req req;
  if (!p.decode(req)) {
    conns_.queue(c, transport::frame_failure<Req>(kErrorInvalidData));
    return;
  }
  typename Req::Reply rep;
  Fd attached;
  uint32_t err = 0;
  auto serve_in = [&](auto& area) {
    using Area = std::remove_cvref_t<decltype(area)>;
    if constexpr (ServesWithDescriptor<Area, Req>)
      err = area.handle(c, req, rep, attached);
    else if constexpr (Serves<Area, Req>)
      err = area.handle(c, req, rep);
  };
  std::apply([&](auto&... area) { (serve_in(area), ...); }, areas());
  if (err == kReplyLater) return;
  if (err) {
    conns_.queue(c, transport::frame_failure<Req>(err));
    return;
  }
  conns_.queue(c, transport::frame_reply<Req>(rep), std::move(attached));
}

void Server::dispatch(Conn& c, const Packet& p) {
  uint16_t kind = p.header().kind;
  if (!c.greeted && kind != proto::kind_of<proto::Hello>) {
    drop(c.id);  // a client must introduce itself first
    return;
  }
  bool served = [&]<typename... R>(proto::TypeList<R...>) {
    return ((kind == proto::kind_of<R> ? (serve<R>(c, p), true) : false) || ...);
  }(proto::Requests{});
  if (served) return;
  if (kind == proto::kind_of<proto::SentReply>) return sends_.on_reply(c, p);
  if (kind == proto::kind_of<proto::HidReadStart>) {
    if (!hid_.on_read(c, p)) drop(c.id);  // a garbled packet: the client is broken
    return;
  }
  conns_.queue(c, transport::frame(static_cast<uint16_t>(kind | proto::kReplyBit), proto::Empty{},
                                   kErrorInvalidFunction));
}

void Server::drop(uint32_t id) {
  Conn* c = conns_.find(id);
  if (!c) return;
  if (c->slot) pump_.give_back(c->slot);
  std::set<uint32_t> holders = conns_.remove(id);
  std::apply(
      [&](auto&... area) {
        (
            [&] {
              if constexpr (requires { area.thread_gone(id); }) area.thread_gone(id);
            }(),
            ...);
      },
      areas());
  // Senders waiting on this queue must not wait forever.
  auto gone = transport::frame(proto::ThreadGone{id});
  for (uint32_t h : holders) conns_.queue(h, gone);
  if (conns_.empty()) idle_since_ms_ = monotonic_ms();
}

void Server::on_process_exit(pid_t pid) {
  auto it = processes_.find(pid);
  if (it == processes_.end()) return;
  poller_.forget(it->second.pidfd.get());
  for (uint32_t id : conns_.of_process(pid)) drop(id);
  std::apply(
      [&](auto&... area) {
        (
            [&] {
              if constexpr (requires { area.process_gone(pid); }) area.process_gone(pid);
            }(),
            ...);
      },
      areas());
  processes_.erase(it);
}

// ---- connection requests ----

uint32_t Server::handle(Conn& c, const proto::Hello& req, proto::HelloReply& rep) {
  if (c.greeted) return kErrorInvalidFunction;
  if (req.version != proto::kVersion || req.exe.size() > kMaxExePath ||
      req.desktop.size() > kMaxName)
    return kErrorInvalidParameter;
  c.slot = pump_.take();
  if (!c.slot) return kErrorNotEnoughMemory;
  c.tid = req.tid;
  auto [pit, fresh] = processes_.try_emplace(c.pid);
  Process& proc = pit->second;
  if (fresh) {
    proc.pid = c.pid;
    proc.exe = req.exe;
    if (!req.desktop.empty()) {
      WindowTable& windows = windows_.table();
      Desktop* d = windows.desktop_by_name(req.desktop);
      proc.start_desktop = d ? d->id : windows.add_desktop(req.desktop);
    }
    proc.pidfd.reset(static_cast<int>(::syscall(SYS_pidfd_open, c.pid, 0)));
    if (proc.pidfd)
      poller_.watch(proc.pidfd.get(), Poller::Source::kProcess, static_cast<uint64_t>(c.pid),
                    EPOLLIN);
  }
  c.desktop = proc.start_desktop;
  c.greeted = true;
  rep = {c.id, c.slot, pump_.generation(c.slot), c.desktop};
  return 0;
}

uint32_t Server::handle(Conn&, const proto::Shutdown&, proto::Empty&) {
  stopping_ = true;
  return 0;
}

uint32_t Server::handle(Conn& c, const proto::GetEndpoint& req, proto::EndpointReply& rep,
                        Fd& endpoint) {
  Conn* target = conns_.find(req.conn);
  if (!target || !target->greeted) return kErrorInvalidParameter;
  endpoint.reset(::fcntl(target->fd.get(), F_DUPFD_CLOEXEC, 0));
  if (!endpoint) return kErrorNotEnoughMemory;
  target->holders.insert(c.id);
  rep = {target->id, static_cast<uint32_t>(target->pid), target->tid, target->slot,
         pump_.generation(target->slot)};
  return 0;
}

}  // namespace vz::station
