/*
 * Runs the station's single-threaded event loop. start() takes the directory lock, publishes the
 * live-window table, listens on a seqpacket socket and starts the optional HID and sound backends;
 * run() then waits on the poller and routes each event to accepting, reading, process-exit or
 * backend handling. Each readable packet goes through dispatch(), which picks the request type by
 * its kind; serve<Req>() decodes it, calls the one area whose handle() accepts it, and queues the
 * reply or failure on the connection. drop() and on_process_exit() pass endings to every area that
 * has thread_gone or process_gone, in the order areas() lists them, with the server itself serving
 * the connection requests as the first of those areas.
 */
#include "station/server.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/resource.h>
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
#include "station/request_names.h"

namespace vz::station {

namespace {

// How long a non-persistent station may have no connections before run() leaves its loop; it is
// measured from idle_since_ms_, which start() sets and drop() resets whenever the last connection
// goes.
constexpr uint64_t kIdleExitMs = 3000;

// True when Area has a three-argument handle() for Req that returns uint32_t;
// ServesWithDescriptors below is the four-argument form that also takes the Attached descriptors.
template <typename Area, typename Req>
concept Serves = requires(Area& a, Conn& c, const Req& r, typename Req::Reply& rep) {
  { a.handle(c, r, rep) } -> std::same_as<uint32_t>;
};
template <typename Area, typename Req>
concept ServesWithDescriptors = requires(Area& a, Conn& c, const Req& r, typename Req::Reply& rep,
                                         Attached& fds) {
  { a.handle(c, r, rep, fds) } -> std::same_as<uint32_t>;
};

// How many of the areas have a handler for Req.
template <typename Req, typename Areas>
struct HandlerCount;
// Adds one for each area that serves Req in either form. serve() asserts the sum is exactly 1, so
// a handler added for the same request in a second area, or the only handler removed, fails to
// compile.
template <typename Req, typename... Area>
struct HandlerCount<Req, std::tuple<Area&...>> {
  static constexpr size_t value =
      (size_t{0} + ... + (Serves<Area, Req> || ServesWithDescriptors<Area, Req> ? 1 : 0));
};

}  // namespace

Server::Server(std::string dir, bool persistent) : dir_(std::move(dir)), persistent_(persistent) {
  // Whenever the display area reports a count through on_count, the same number is passed to
  // monitors_, keeping the two areas in step.
  displays_.on_count([this](uint32_t n) { monitors_.set_displays(n); });
}

// Must run before start(), which reads sound_settings_ to decide whether to create the Pulse
// backend.
void Server::add_profile_devices(const machine::Profile& profile) {
  hid_.add_profile_devices(profile.hid_devices);
  // With a sound server the devices are its own, not the profile's.
  if (profile.sound.backend != machine::kPulseSound)
    sound_.add_profile_devices(profile.sound.devices);
  sound_settings_ = profile.sound;
}

std::string Server::lock() {
  // A second call while lock_ is held succeeds without touching the file again; start() relies on
  // this when the caller already locked.
  if (lock_) return {};
  if (auto err = ensure_private_dir(dir_); !err.empty()) return err;
  // One station per directory: the lock is held for the station's whole life.
  Fd lock(::open((dir_ + "/station.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  // A failed open and a failed nonblocking exclusive flock give the same answer, so a second
  // station on this directory fails at once instead of waiting for the lock.
  if (!lock || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
    return "a station already runs in " + dir_;
  lock_ = std::move(lock);
  return {};
}

std::string Server::start() {
  // The lock comes before anything else, so the unlink of the socket path below can only remove a
  // socket no running station owns.
  if (auto err = lock(); !err.empty()) return err;

  log_.open(dir_);

  // The descriptor in live_fd_ is duplicated into every Hello reply; the window table is handed
  // the mapping as atomic bytes so its updates land in the shared memory.
  live_ = make_sealed_memory("vz-windows", proto::kLiveWindowSlots, live_fd_);
  if (!live_) return std::string("cannot make the live-window table: ") + std::strerror(errno);
  windows_.table().publish_to(static_cast<std::atomic<uint8_t>*>(live_.get()));
  if (auto err = monitors_.make_flag(); !err.empty()) return err;

  auto path = station_socket_path(dir_);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path must also hold the terminating NUL, hence >=: a path exactly as long as sun_path is
  // refused.
  if (path.size() >= sizeof addr.sun_path) return "station path too long: " + path;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ::unlink(path.c_str());  // we hold the lock, so any socket left there is stale
  // Nonblocking so accept_clients() can loop until accept fails; SOCK_SEQPACKET keeps each request
  // one packet.
  listen_.reset(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listen_ || ::bind(listen_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_.get(), 128) != 0)
    return "cannot listen on " + path + ": " + std::strerror(errno);

  if (auto err = poller_.open(); !err.empty()) return err;
  poller_.watch(listen_.get(), Poller::Source::kListen, 0, EPOLLIN);
  // A descriptor held in reserve: refuse_one_client() closes it to make room to accept and close a
  // waiting client when the process is out of descriptors.
  spare_.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  idle_since_ms_ = monotonic_ms();
  started_us_ = wall_clock_us();
  log_.write("station started (pid " + std::to_string(::getpid()) + ", " +
             (persistent_ ? "runs until shut down)" : "ends when idle)"));
  // On a backend start failure the backend is unhooked before it is destroyed, and the socket path
  // is unlinked here because run(), which would otherwise unlink it, is never reached.
  if (hid_settings_.kind == "hidraw") {
    hidraw_ = std::make_unique<hidraw::HidrawBackend>(hid_, poller_, log_, hid_settings_);
    hid_.set_backend(hidraw_.get());
    if (auto err = hidraw_->start(); !err.empty()) {
      hid_.set_backend(nullptr);
      hidraw_.reset();
      log_.write("station stopped: " + err);
      ::unlink(path.c_str());
      return err;
    }
  }
  if (sound_settings_.backend == machine::kPulseSound) {
    pulse_ = std::make_unique<pulse::PulseBackend>(sound_, poller_, log_, sound_settings_.server);
    sound_.set_backend(pulse_.get());
    if (auto err = pulse_->start(); !err.empty()) {
      sound_.set_backend(nullptr);
      pulse_.reset();
      log_.write("station stopped: " + err);
      ::unlink(path.c_str());
      return err;
    }
  }
  return {};
}

int Server::run() {
  std::vector<Poller::Event> events;
  while (!stopping_) {
    // The wait lasts until the nearest send deadline, with 1000 passed as the default, and is then
    // adjusted by the Pulse backend when one runs.
    int timeout = sends_.next_deadline_ms(1000);
    if (pulse_) timeout = pulse_->timeout_ms(timeout);
    if (!poller_.wait(timeout, events)) {
      log_.write(std::string("station stopped: waiting for events failed: ") +
                 std::strerror(errno));
      return 1;
    }
    for (const Poller::Event& e : events) {
      // For connections the poller id is the connection id; for processes it is the pid registered
      // in Hello.
      auto id = static_cast<uint32_t>(e.id);
      switch (e.source) {
        case Poller::Source::kListen:
          accept_clients();
          break;
        case Poller::Source::kConn:
          // One event can report both writable and readable; both are handled. The connection is
          // looked up by id rather than held, since an earlier event in this batch may already
          // have dropped it.
          if (e.events & EPOLLOUT)
            if (Conn* c = conns_.find(id)) conns_.flush(*c);
          if (e.events & (EPOLLIN | EPOLLHUP | EPOLLERR)) on_readable(id);
          break;
        case Poller::Source::kProcess:
          on_process_exit(static_cast<pid_t>(e.id));
          break;
        case Poller::Source::kHidraw:
          if (hidraw_) hidraw_->on_event(e.id, e.events);
          break;
        case Poller::Source::kPulse:
          if (pulse_) pulse_->on_event(e.id, e.events);
          break;
      }
    }
    // Runs after every batch, timeouts included: Pulse gets its turn, overdue sends expire, and an
    // idle non-persistent station leaves the loop with stop_reason_ still at its default.
    if (pulse_) pulse_->turn();
    sends_.expire();
    if (!persistent_ && conns_.empty() && monotonic_ms() - idle_since_ms_ > kIdleExitMs) break;
  }
  // Queued replies are flushed before exit, and the socket path is removed so it no longer names a
  // socket nobody listens on.
  conns_.flush_all();
  ::unlink(station_socket_path(dir_).c_str());
  log_.write("station stopped: " + stop_reason_);
  return 0;
}

bool Server::refuse_one_client() {
  // Out of descriptors, the waiting connection would keep the socket readable and the
  // loop spinning: give up the spare descriptor to take it, and close it at once.
  spare_.reset();
  int fd = ::accept4(listen_.get(), nullptr, nullptr, SOCK_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    // Counted each time, but logged only when a run of refusals begins; a successful Hello ends
    // the run through note_refusals_over().
    refuse_for_descriptors();
  }
  spare_.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (spare_) return fd >= 0;  // false: nobody else waits
  // No spare to be had: stop listening until a connection ends and frees one.
  poller_.forget(listen_.get());
  listen_paused_ = true;
  return false;
}

// Drains the listen queue until accept fails with anything other than ECONNABORTED or running out
// of descriptors. ECONNABORTED, a peer gone before accept, is retried at once. A refused peer is
// closed by sock's destructor when the loop continues.
void Server::accept_clients() {
  for (;;) {
    int fd = ::accept4(listen_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0 && errno == ECONNABORTED) continue;
    if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
      if (!refuse_one_client()) return;
      continue;
    }
    if (fd < 0) return;
    Fd sock(fd);
    ucred cred{};
    socklen_t len = sizeof cred;
    // Only this user's programs may use the station.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
      log_.write("refused a peer whose credentials cannot be read");
      continue;
    }
    if (cred.uid != ::getuid()) {
      log_.write("refused a peer of uid " + std::to_string(cred.uid) + ", pid " +
                 std::to_string(cred.pid));
      continue;
    }
    // The send buffer is asked for kQueueBytes; a failed setsockopt is ignored and the default
    // size stays.
    int size = kQueueBytes;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    // The connection is filed under the pid from SO_PEERCRED, which later serves for ownership
    // checks, for who() in the log and for dropping all of a process's connections when it exits.
    conns_.add(std::move(sock), cred.pid);
  }
}

void Server::on_readable(uint32_t id) {
  Packet p;
  // At most 64 packets are handled per readable event. The connection is found again on each pass
  // because dispatch() may have dropped it.
  for (int budget = 64; budget > 0; --budget) {
    Conn* c = conns_.find(id);
    if (!c) return;
    // A client that stopped reading its replies is dropped; so is one that closed, or
    // sent a packet we cannot even frame: it is gone or broken.
    auto r =
        c->overflowed ? transport::Result::kClosed : transport::recv_packet(c->fd.get(), p, true);
    if (r == transport::Result::kAgain) return;
    if (r != transport::Result::kOk) {
      // Closed, or a packet we cannot even frame: the client is gone or broken.
      if (r != transport::Result::kClosed)
        log_.write("dropped a connection of " + who(c->pid) + ": a packet it sent is unreadable");
      drop(id);
      return;
    }
    dispatch(*c, p);
  }
}

// Decodes the packet as Req and runs its single handler. Descriptors received with the packet
// become attached.in, and whatever the handler puts in attached.out travels with the reply. A
// garbled packet gets a kErrorInvalidData failure and the connection stays open.
template <typename Req>
void Server::serve(Conn& c, Packet& p) {
  static_assert(HandlerCount<Req, decltype(areas())>::value == 1,
                "every request has exactly one handler among the station's areas");
  Req req;
  if (!p.decode(req)) {
    log_.write("refused a garbled " + std::string(type_name<Req>()) + " request of " + who(c.pid));
    conns_.queue(c, transport::frame_failure<Req>(kErrorInvalidData));
    return;
  }
  typename Req::Reply rep;
  Attached attached{std::move(p.fds), {}};
  uint32_t err = 0;
  // Every area is visited, but only the one serving Req matches an if constexpr branch; the
  // static_assert above guarantees that exactly one of them sets err.
  auto serve_in = [&](auto& area) {
    using Area = std::remove_cvref_t<decltype(area)>;
    if constexpr (ServesWithDescriptors<Area, Req>)
      err = area.handle(c, req, rep, attached);
    else if constexpr (Serves<Area, Req>)
      err = area.handle(c, req, rep);
  };
  std::apply([&](auto&... area) { (serve_in(area), ...); }, areas());
  // kReplyLater means the handler has kept the request and will answer it itself, so nothing is
  // queued here.
  if (err == kReplyLater) return;
  if (err) {
    conns_.queue(c, transport::frame_failure<Req>(err));
    return;
  }
  auto reply = transport::frame_reply<Req>(rep);
  // No packet can carry it; the caller hears so instead of waiting for it.
  if (reply.size() > transport::kMaxPacket)
    reply = transport::frame_failure<Req>(kErrorNotEnoughMemory);
  conns_.queue(c, std::move(reply), std::move(attached.out));
}

// Until a Hello has succeeded, only Hello is accepted and any other kind drops the connection.
// Registered request types are tried first through a fold over proto::Requests that stops at the
// first kind that matches. The kinds after that are client reports with no reply of their own;
// each of the last three drops its sender when the report is garbled.
void Server::dispatch(Conn& c, Packet& p) {
  uint16_t kind = p.header().kind;
  if (!c.greeted && kind != proto::kind_of<proto::Hello>) {
    log_.write("dropped a connection of " + who(c.pid) + ": " + request_name(kind) +
               " before Hello");
    drop(c.id);  // a client must introduce itself first
    return;
  }
  bool served = [&]<typename... R>(proto::TypeList<R...>) {
    return ((kind == proto::kind_of<R> ? (serve<R>(c, p), true) : false) || ...);
  }(proto::Requests{});
  if (served) return;
  if (kind == proto::kind_of<proto::SentReply>) return sends_.on_reply(c, p);
  if (kind == proto::kind_of<proto::WatchedMessage>) {
    if (!monitors_.on_report(c, p)) {
      log_.write("dropped a connection of " + who(c.pid) + ": a garbled message report");
      drop(c.id);
    }
    return;
  }
  if (kind == proto::kind_of<proto::ControlChanged>) {
    // Handed to the display area to test windows named in the change: true only for a window in
    // the table whose owning pid is the sender's pid.
    auto sender_owns = [this, &c](uint32_t hwnd) {
      const Window* w = windows_.table().find(hwnd);
      return w && w->rec.pid == static_cast<uint32_t>(c.pid);
    };
    if (!displays_.on_control(c, p, sender_owns)) {
      log_.write("dropped a connection of " + who(c.pid) + ": a garbled control change");
      drop(c.id);
    }
    return;
  }
  if (kind == proto::kind_of<proto::HidReadStart>) {
    if (!hid_.on_read(c, p)) {  // a garbled packet: the client is broken
      log_.write("dropped a connection of " + who(c.pid) + ": a garbled HID read");
      drop(c.id);
    }
    return;
  }
  // Unknown kinds are answered rather than dropped: the reply is the request's kind with kReplyBit
  // set, carrying kErrorInvalidFunction, so the caller is not left waiting.
  log_.write("refused an unknown request (kind " + std::to_string(kind) + ") of " + who(c.pid));
  conns_.queue(c, transport::frame(static_cast<uint16_t>(kind | proto::kReplyBit), proto::Empty{},
                                   kErrorInvalidFunction));
}

void Server::drop(uint32_t id) {
  Conn* c = conns_.find(id);
  if (!c) return;
  // Removing the connection returns the ids of the connections holding a queue into it, as
  // recorded by GetEndpoint. The areas forget the thread in areas() order before those holders are
  // sent ThreadGone.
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
  // A connection ending frees a descriptor, so a listen socket paused by refuse_one_client()
  // resumes here, and the spare descriptor is retaken first.
  if (listen_paused_) {
    if (!spare_) spare_.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    poller_.watch(listen_.get(), Poller::Source::kListen, 0, EPOLLIN);
    listen_paused_ = false;
  }
}

// Only processes registered by a Hello are handled. Their connections are dropped first, so each
// area's thread_gone runs before its process_gone, and the entry is erased last so who() can still
// name the program in the log line.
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
  if (!it->second.quiet) log_.write("process " + who(pid) + " left");
  processes_.erase(it);
}

void Server::refuse_for_descriptors() {
  // One line when the refusing begins and one with the count once a client is served
  // again, however many are refused in between.
  if (refused_++ > 0) return;
  // The limit is read only for the log line; rlim_cur is the soft limit that accept ran into.
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  log_.write("out of descriptors (" + std::to_string(limit.rlim_cur) +
             " allowed): refusing new connections");
}

void Server::note_refusals_over() {
  if (refused_ == 0) return;
  log_.write("refused " + std::to_string(refused_) +
             " connections while out of descriptors; accepting again");
  refused_ = 0;
}

std::string Server::who(pid_t pid) const {
  auto it = processes_.find(pid);
  std::string exe = it == processes_.end() ? "" : it->second.exe;
  // rfind returns npos when there is no '/', and npos + 1 wraps to 0, so the whole name is kept.
  // Example: exe "/opt/app/tool.exe" gives "pid 42 (tool.exe)"; with no process entry the program
  // is empty and "?" is printed.
  std::string program = exe.substr(exe.rfind('/') + 1);
  return "pid " + std::to_string(pid) + " (" + (program.empty() ? "?" : escape_controls(program)) +
         ")";
}

// ---- connection requests ----

uint32_t Server::handle(Conn& c, const proto::Hello& req, proto::HelloReply& rep, Attached& fds) {
  // A second Hello on the same connection fails. The version and size checks come before anything
  // is stored on the connection or the process.
  if (c.greeted) return kErrorInvalidFunction;
  if (req.version != proto::kVersion) {
    log_.write("refused pid " + std::to_string(c.pid) + ": it speaks version " +
               std::to_string(req.version) + " of the protocol, the station " +
               std::to_string(proto::kVersion));
    return kErrorInvalidParameter;
  }
  // At most one descriptor may come with Hello: the pump page, which is checked as sealed memory
  // of kPumpPageBytes before the connection keeps it.
  if (req.exe.size() > kMaxExePath || req.desktop.size() > kMaxName || fds.in.size() > 1) {
    log_.write("refused pid " + std::to_string(c.pid) + ": its Hello is out of bounds");
    return kErrorInvalidParameter;
  }
  if (!fds.in.empty()) {
    if (!is_sealed_memory(fds.in[0].get(), proto::kPumpPageBytes)) {
      log_.write("refused pid " + std::to_string(c.pid) + ": the pump slot it gave is not sealed");
      return kErrorInvalidParameter;
    }
    c.pump = std::move(fds.in[0]);
  }
  // Each greeted thread gets its own duplicates of the live-window table and the monitor flag;
  // failing to make either counts as running out of descriptors.
  Fd live(::fcntl(live_fd_.get(), F_DUPFD_CLOEXEC, 0));
  Fd watch = monitors_.share_flag();
  if (!live || !watch) {
    refuse_for_descriptors();
    return kErrorNotEnoughMemory;
  }
  note_refusals_over();
  c.tid = req.tid;
  c.program = req.exe.substr(req.exe.rfind('/') + 1);
  // Process state is set up only by the first Hello from a pid; later threads of that process
  // reuse its exe, quiet flag and start desktop. A named desktop is looked up and created when no
  // desktop has that name.
  auto [pit, fresh] = processes_.try_emplace(c.pid);
  Process& proc = pit->second;
  if (fresh) {
    proc.pid = c.pid;
    proc.exe = req.exe;
    proc.quiet = req.quiet != 0;
    if (!req.desktop.empty()) {
      WindowTable& windows = windows_.table();
      Desktop* d = windows.desktop_by_name(req.desktop);
      proc.start_desktop = d ? d->id : windows.add_desktop(req.desktop);
    }
    if (!proc.quiet)
      log_.write("process " + who(c.pid) + " connected: " + escape_controls(req.exe));
    // With a pidfd the process's exit becomes a kProcess poller event whose id is the pid. If
    // pidfd_open fails the process is not watched and on_process_exit() never runs for it.
    proc.pidfd.reset(static_cast<int>(::syscall(SYS_pidfd_open, c.pid, 0)));
    if (proc.pidfd)
      poller_.watch(proc.pidfd.get(), Poller::Source::kProcess, static_cast<uint64_t>(c.pid),
                    EPOLLIN);
  }
  c.desktop = proc.start_desktop;
  c.greeted = true;
  // The reply holds the connection id and its desktop; the descriptors follow in a fixed order,
  // the live-window table and then the monitor flag.
  rep = {c.id, c.desktop};
  fds.out.push_back(std::move(live));
  fds.out.push_back(std::move(watch));
  return 0;
}

uint32_t Server::handle(Conn& c, const proto::Shutdown&, proto::Empty&) {
  // Only sets a flag: the loop finishes its current batch, flushes the queued replies, and exits
  // with this reason in the log.
  stopping_ = true;
  stop_reason_ = "shut down by " + who(c.pid);
  return 0;
}

uint32_t Server::handle(Conn& c, const proto::GetEndpoint& req, proto::EndpointReply& rep,
                        Attached& fds) {
  // Gives the asker a private queue into another thread. One end of a new socketpair goes to the
  // target connection, inside a SenderQueue naming the asker's pid; the other end and a duplicate
  // of the target's pump page come back to the asker. The asker is recorded as a holder, so
  // dropping the target sends it ThreadGone.
  Conn* target = conns_.find(req.conn);
  // The target must be greeted and must have given a pump page in its Hello.
  if (!target || !target->greeted || !target->pump) return kErrorInvalidParameter;
  // A queue of the asker's own: the thread reads the other side of it.
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
    return kErrorNotEnoughMemory;
  Fd inbox(pair[0]), endpoint(pair[1]);
  ::shutdown(inbox.get(), SHUT_WR);  // the reading side never writes
  int size = proto::kQueueBytes;
  ::setsockopt(endpoint.get(), SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  Fd pump(::fcntl(target->pump.get(), F_DUPFD_CLOEXEC, 0));
  if (!pump) return kErrorNotEnoughMemory;
  std::vector<Fd> read_side;
  read_side.push_back(std::move(inbox));
  conns_.queue(*target, transport::frame(proto::SenderQueue{static_cast<uint32_t>(c.pid)}),
               std::move(read_side));
  fds.out.push_back(std::move(endpoint));
  fds.out.push_back(std::move(pump));
  target->holders.insert(c.id);
  rep = {target->id, static_cast<uint32_t>(target->pid), target->tid};
  return 0;
}

uint32_t Server::handle(Conn&, const proto::StationStatus&, proto::StationInfo& rep) {
  rep.pid = static_cast<uint32_t>(::getpid());
  rep.started_us = started_us_;
  rep.persistent = persistent_ ? 1 : 0;
  // Only greeted connections are listed. A connection with no windows gets a count of 0, because
  // operator[] on the map inserts a zero entry.
  std::map<uint32_t, uint32_t> windows = windows_.table().count_by_conn();
  for (const auto& [id, c] : conns_.all()) {
    if (!c.greeted) continue;
    rep.connections.push_back({id, static_cast<uint32_t>(c.pid), c.tid, c.program, windows[id]});
  }
  return 0;
}

}  // namespace vz::station
