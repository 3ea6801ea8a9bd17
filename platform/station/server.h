// The station's event loop: accepts connections (one per client thread), hands each
// request to the area that serves it, and tells the areas when threads and processes
// end. The connection requests (Hello, Shutdown, GetEndpoint) are served here.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "machine/profile.h"
#include "protocol/protocol.h"
#include "protocol/sealed_memory.h"
#include "protocol/transport.h"
#include "station/connections.h"
#include "station/display_area.h"
#include "station/hid_area.h"
#include "station/hidraw/hidraw_backend.h"
#include "station/menu_area.h"
#include "station/monitor_area.h"
#include "station/poller.h"
#include "station/pulse/pulse_backend.h"
#include "station/semaphore_area.h"
#include "station/session_area.h"
#include "station/sound_area.h"
#include "station/station_log.h"
#include "station/station_sends.h"
#include "station/tray_area.h"
#include "station/window_area.h"

namespace vz::station {

struct Process {
  pid_t pid = 0;
  Fd pidfd;
  std::string exe;
  uint32_t start_desktop = 1;
  bool quiet = false;  // a tool's look: not logged
};

class Server {
 public:
  Server(std::string dir, bool persistent);

  // Takes the directory's lock, which says this is its one station; returns an empty
  // string or why not. Nothing in the directory may be written before.
  std::string lock();
  // Binds the socket and maps the shared tables (taking the lock first if need be);
  // returns an empty string or the failure.
  std::string start();
  // Serves until shut down (or, when not persistent, until idle). Returns the exit code.
  int run();

  // The machine's devices as the profile describes them, and where sound devices come
  // from (a sound server instead of the profile); call before start(), which fails
  // when the sound server cannot be reached.
  void add_profile_devices(const machine::Profile& profile);
  // Where HID devices come from besides the tools; call before start(), which fails
  // when the backend cannot run.
  void set_hid_backend(const machine::HidBackendSettings& settings) { hid_settings_ = settings; }

  // Request handlers, here and in every area: fill the reply, return 0, a Windows error
  // code or kReplyLater. A request that brings descriptors, or a reply that carries
  // some, gets a fourth argument.
  uint32_t handle(Conn&, const proto::Hello&, proto::HelloReply&, Attached&);
  uint32_t handle(Conn&, const proto::Shutdown&, proto::Empty&);
  uint32_t handle(Conn&, const proto::GetEndpoint&, proto::EndpointReply&, Attached&);
  uint32_t handle(Conn&, const proto::StationStatus&, proto::StationInfo&);

 private:
  // Every area of the station: each request is served by the one of them that has a
  // handler for it (checked at compile time), and each hears of ending threads
  // (thread_gone) and processes (process_gone) in this order. The station's own
  // sends come last, so the areas have forgotten a thread before its sends fail.
  auto areas() {
    return std::tie(*this, windows_, tray_, menus_, semaphores_, hid_, sessions_, sound_, monitors_,
                    displays_, sends_);
  }

  void accept_clients();
  // Takes one waiting connection and closes it; false when even that cannot be done.
  bool refuse_one_client();
  // Counts a client refused for want of descriptors (logging when refusing begins), and
  // logs how many were once a client is served again.
  void refuse_for_descriptors();
  void note_refusals_over();
  void on_readable(uint32_t conn_id);
  void on_process_exit(pid_t pid);
  void dispatch(Conn& c, Packet& p);
  template <typename Req>
  void serve(Conn& c, Packet& p);
  void drop(uint32_t conn_id);
  // "pid 1234 (dialbridge.exe)", for the log.
  std::string who(pid_t pid) const;

  std::string dir_;
  bool persistent_;
  bool stopping_ = false;
  Fd lock_;
  Fd listen_;
  Fd spare_;  // kept for refusing a client when out of descriptors
  bool listen_paused_ = false;
  uint64_t refused_ = 0;  // connections refused since descriptors ran out
  Poller poller_;
  StationLog log_;
  Connections conns_{poller_, log_};
  std::map<pid_t, Process> processes_;
  Fd live_fd_;  // the live-window table, handed to every thread
  SharedMapping live_;
  uint64_t idle_since_ms_ = 0;
  uint64_t started_us_ = 0;
  std::string stop_reason_ = "idle";

  DisplayArea displays_{conns_};
  WindowArea windows_{conns_, displays_};
  MonitorArea monitors_{conns_, windows_.table(), log_};
  StationSends sends_{conns_, windows_.table(), monitors_};
  TrayArea tray_{windows_.table(), monitors_, displays_};
  MenuArea menus_{conns_, windows_.table(), monitors_, displays_};
  SemaphoreArea semaphores_;
  HidArea hid_{conns_, windows_.table(), sends_, log_, monitors_};
  SessionArea sessions_{windows_.table(), sends_, monitors_};
  SoundArea sound_{conns_, windows_.table(), sends_, log_, monitors_};
  machine::HidBackendSettings hid_settings_;
  machine::Sound sound_settings_;
  // Last, so it goes first: it feeds the HID area and watches through the poller.
  std::unique_ptr<hidraw::HidrawBackend> hidraw_;
  // Likewise: it feeds the sound area.
  std::unique_ptr<pulse::PulseBackend> pulse_;
};

}  // namespace vz::station
