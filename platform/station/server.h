// The station's event loop: accepts connections (one per client thread), serves
// their requests, and cleans up after threads and processes that end.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "protocol/protocol.h"
#include "protocol/station_dir.h"
#include "protocol/transport.h"
#include "station/named_objects.h"
#include "station/window_table.h"

namespace vz::station {

using transport::Fd;
using transport::Packet;

struct Outgoing {
  std::vector<uint8_t> bytes;
  Fd fd;  // descriptor sent along, if any
};

struct Conn {
  uint32_t id = 0;
  Fd fd;
  pid_t pid = 0;
  uint32_t tid = 0;
  bool greeted = false;
  uint32_t desktop = 1;
  uint32_t slot = 0;
  std::set<uint32_t> holders;  // connections that hold a write end into this queue
  std::deque<Outgoing> outbox;
  bool waiting_out = false;
};

struct Process {
  pid_t pid = 0;
  Fd pidfd;
  std::string exe;
  uint32_t start_desktop = 1;
};

class Server {
 public:
  Server(std::string dir, bool persistent);
  ~Server();

  // Binds the socket and maps the pump table; returns an empty string or the failure.
  std::string start();
  // Serves until shut down (or, when not persistent, until idle). Returns the exit code.
  int run();

  // Request handlers: fill the reply, return 0 or a Windows error code.
  uint32_t handle(Conn&, const proto::Hello&, proto::HelloReply&);
  uint32_t handle(Conn&, const proto::Shutdown&, proto::Empty&);
  uint32_t handle(Conn&, const proto::GetEndpoint&, proto::EndpointReply&);
  uint32_t handle(Conn&, const proto::CreateWindow&, proto::CreateWindowReply&);
  uint32_t handle(Conn&, const proto::DestroyWindow&, proto::HandleList&);
  uint32_t handle(Conn&, const proto::WindowInfo&, proto::WindowRecord&);
  uint32_t handle(Conn&, const proto::ListWindows&, proto::WindowList&);
  uint32_t handle(Conn&, const proto::SetWindowText&, proto::Empty&);
  uint32_t handle(Conn&, const proto::GetWindowLong&, proto::LongValue&);
  uint32_t handle(Conn&, const proto::SetWindowLong&, proto::LongValue&);
  uint32_t handle(Conn&, const proto::SetProp&, proto::Empty&);
  uint32_t handle(Conn&, const proto::GetProp&, proto::PropValue&);
  uint32_t handle(Conn&, const proto::RemoveProp&, proto::PropValue&);
  uint32_t handle(Conn&, const proto::RegisterMessage&, proto::MessageNumber&);
  uint32_t handle(Conn&, const proto::SetForeground&, proto::Empty&);
  uint32_t handle(Conn&, const proto::GetForeground&, proto::WindowHandle&);
  uint32_t handle(Conn&, const proto::OpenDesktop&, proto::DesktopId&);
  uint32_t handle(Conn&, const proto::SetThreadDesktop&, proto::Empty&);
  uint32_t handle(Conn&, const proto::GetThreadDesktop&, proto::DesktopId&);
  uint32_t handle(Conn&, const proto::CloseDesktop&, proto::Empty&);
  uint32_t handle(Conn&, const proto::MoveWindow&, proto::Empty&);
  uint32_t handle(Conn&, const proto::TrayIcon&, proto::Empty&);
  uint32_t handle(Conn&, const proto::ListTray&, proto::TrayList&);
  uint32_t handle(Conn&, const proto::SemaphoreOpen&, proto::SemaphoreOpened&);
  uint32_t handle(Conn&, const proto::SemaphoreAcquire&, proto::Acquired&);
  uint32_t handle(Conn&, const proto::SemaphoreRelease&, proto::PreviousCount&);
  uint32_t handle(Conn&, const proto::SemaphoreClose&, proto::Empty&);

 private:
  void accept_clients();
  void on_readable(uint32_t conn_id);
  void on_writable(uint32_t conn_id);
  void on_process_exit(pid_t pid);
  void dispatch(Conn& c, const Packet& p);
  template <typename Req>
  void serve(Conn& c, const Packet& p);
  void queue(Conn& c, std::vector<uint8_t> bytes, Fd fd = Fd());
  void flush(Conn& c);
  void drop(uint32_t conn_id);
  Conn* find_conn(uint32_t id);
  proto::WindowRecord record_of(const Window& w);
  void watch(int fd, uint64_t tag, uint32_t events);

  std::string dir_;
  bool persistent_;
  bool stopping_ = false;
  Fd listen_;
  Fd epoll_;
  std::map<uint32_t, Conn> conns_;
  std::map<pid_t, Process> processes_;
  uint32_t next_conn_ = 1;
  WindowTable windows_;
  std::vector<proto::TrayRecord> tray_;
  NamedObjects named_;  // in the order icons were added
  PumpSlot* pump_ = nullptr;
  std::vector<uint32_t> free_slots_;
  uint64_t idle_since_ms_ = 0;
  Fd endpoint_to_send_;  // set by a handler whose reply carries a descriptor
};

}  // namespace vz::station
