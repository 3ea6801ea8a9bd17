// The station's event loop: accepts connections (one per client thread), serves
// their requests, and cleans up after threads and processes that end.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "machine/profile.h"
#include "protocol/protocol.h"
#include "protocol/station_dir.h"
#include "protocol/transport.h"
#include "station/hid_devices.h"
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

  // The machine's devices as the profile describes them; call before start().
  void add_profile_devices(const machine::Profile& profile);

  // A handler returns this when it will queue its reply itself, later.
  static constexpr uint32_t kReplyLater = 0xFFFFFFFF;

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
  uint32_t handle(Conn&, const proto::ListProps&, proto::PropList&);
  uint32_t handle(Conn&, const proto::RegisterMessage&, proto::MessageNumber&);
  uint32_t handle(Conn&, const proto::SetForeground&, proto::Empty&);
  uint32_t handle(Conn&, const proto::GetForeground&, proto::WindowHandle&);
  uint32_t handle(Conn&, const proto::OpenDesktop&, proto::DesktopId&);
  uint32_t handle(Conn&, const proto::SetThreadDesktop&, proto::Empty&);
  uint32_t handle(Conn&, const proto::GetThreadDesktop&, proto::DesktopId&);
  uint32_t handle(Conn&, const proto::CloseDesktop&, proto::Empty&);
  uint32_t handle(Conn&, const proto::MoveWindow&, proto::Empty&);
  uint32_t handle(Conn&, const proto::Leave&, proto::Empty&);
  uint32_t handle(Conn&, const proto::TrayIcon&, proto::Empty&);
  uint32_t handle(Conn&, const proto::ListTray&, proto::TrayList&);
  uint32_t handle(Conn&, const proto::SemaphoreOpen&, proto::SemaphoreOpened&);
  uint32_t handle(Conn&, const proto::SemaphoreAcquire&, proto::Acquired&);
  uint32_t handle(Conn&, const proto::SemaphoreRelease&, proto::PreviousCount&);
  uint32_t handle(Conn&, const proto::SemaphoreClose&, proto::Empty&);
  uint32_t handle(Conn&, const proto::HidList&, proto::HidDeviceList&);
  uint32_t handle(Conn&, const proto::HidAdd&, proto::HidRecord&);
  uint32_t handle(Conn&, const proto::HidRemove&, proto::HidRemoved&);
  uint32_t handle(Conn&, const proto::HidInput&, proto::Empty&);
  uint32_t handle(Conn&, const proto::HidOutputLog&, proto::HidReports&);
  uint32_t handle(Conn&, const proto::HidOpen&, proto::HidOpened&);
  uint32_t handle(Conn&, const proto::HidClose&, proto::Empty&);
  uint32_t handle(Conn&, const proto::HidCancel&, proto::Empty&);
  uint32_t handle(Conn&, const proto::HidWrite&, proto::Empty&);
  uint32_t handle(Conn&, const proto::NotifyRegister&, proto::NotifyRegistered&);
  uint32_t handle(Conn&, const proto::NotifyUnregister&, proto::Empty&);
  uint32_t handle(Conn&, const proto::SessionNotify&, proto::Empty&);
  uint32_t handle(Conn&, const proto::RaiseSession&, proto::Empty&);
  uint32_t handle(Conn&, const proto::RaisePower&, proto::Empty&);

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

  // Messages the station itself sends (device, session and power notices). It cannot
  // block, so each send is a packet now and a callback when the reply comes, the
  // receiver dies or the time runs out (answered false).
  using SendDone = std::function<void(bool answered, int64_t result)>;
  void send_from_station(uint32_t hwnd, uint32_t msg, uint64_t wparam, uint64_t lparam,
                         std::vector<uint8_t> record, SendDone done = {});
  void on_sent_reply(Conn& c, const Packet& p);
  void expire_station_sends();
  int next_deadline_ms(int idle_ms);
  void forget_station_sends_to(uint32_t conn);

  // HID device I/O and notices.
  void on_hid_read(Conn& c, const Packet& p);
  void push_completions(std::vector<ReadCompletion>& done);
  void notify_arrival(const proto::HidRecord& device);
  void notify_handles(uint32_t device, uint32_t event, SendDone done_each = {});
  uint32_t count_handle_notices(uint32_t device) const;
  void complete_removal(uint32_t device, bool pending);
  void forget_notices_of(uint32_t conn);

  struct StationSend {
    uint32_t conn = 0;
    uint64_t deadline_ms = 0;
    SendDone done;
  };
  struct Notice {  // one RegisterDeviceNotificationA
    uint32_t conn = 0;
    pid_t pid = 0;
    uint32_t hwnd = 0;
    uint8_t type = 0;
    bool all_classes = false;
    std::string class_guid;
    uint32_t device = 0;  // outlives the handle: a closed handle still hears the removal
    uint64_t client_handle = 0;
    uint64_t client_notify = 0;
  };
  struct Removal {  // a removal waiting for the answers to its query
    uint32_t requester = 0;
    uint32_t device = 0;
    uint32_t outstanding = 0;
    bool denied = false;
    bool pending = false;
  };
  void finish_query(uint32_t removal_id);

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
  HidDevices hid_;
  std::map<uint64_t, StationSend> station_sends_;
  uint64_t next_station_send_ = 1;
  std::map<uint32_t, Notice> notices_;
  uint32_t next_notice_ = 1;
  struct SessionWindow {
    uint32_t conn = 0;
    uint32_t flags = 0;  // NOTIFY_FOR_ALL_SESSIONS or not
  };
  std::map<uint32_t, SessionWindow> session_windows_;  // by window
  std::map<uint32_t, Removal> removals_;
  uint32_t next_removal_ = 1;
};

}  // namespace vz::station
