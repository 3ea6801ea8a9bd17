// Requests about the virtual HID devices: plugging and unplugging them (asking the
// registered windows first when told to), opening, reading and writing them, and the
// device-change registrations of windows.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <vector>

#include "machine/profile.h"
#include "protocol/protocol.h"
#include "station/connections.h"
#include "station/device_notices.h"
#include "station/hid_backend.h"
#include "station/hid_devices.h"
#include "station/monitor_area.h"
#include "station/station_log.h"
#include "station/station_sends.h"
#include "station/window_table.h"

namespace vz::station {

class HidArea {
 public:
  HidArea(Connections& conns, WindowTable& windows, StationSends& sends, StationLog& log,
          MonitorArea& monitors)
      : conns_(conns), windows_(windows), notices_(sends), log_(log), monitors_(monitors) {}

  // The machine's devices as the profile describes them.
  void add_profile_devices(const std::vector<machine::HidDevice>& devices);

  // Devices a backend mirrors come and go here as those tools add do: the same log
  // lines, monitor events and device-change notices. Their output reports go to it.
  void set_backend(HidBackend* backend) { backend_ = backend; }
  // Plugs a device in; returns its id, or 0 with `error` set. conn: the connection that
  // asked, 0 for the station itself.
  uint32_t plug(proto::HidRecord rec, std::string& error, uint32_t conn = 0);
  // An input report from the device; returns 0 or a Windows error code.
  uint32_t feed(uint32_t device, std::vector<uint8_t> report, uint32_t conn = 0);
  // The device is gone: its reads fail and the registered windows hear so.
  void pull(uint32_t device) { complete_removal(device, false, 0); }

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

  // A read packet (HidReadStart); false when it is garbled.
  bool on_read(Conn& c, const Packet& p);

  void thread_gone(uint32_t conn);
  void process_gone(pid_t pid);

 private:
  struct Removal {  // a removal waiting for the answers to its query
    uint32_t requester = 0;
    uint32_t device = 0;
    uint32_t outstanding = 0;
    bool denied = false;
    bool pending = false;
  };

  void push_completions(std::vector<ReadCompletion>& done);
  // requester: the connection that asked for the removal.
  void complete_removal(uint32_t device, bool pending, uint32_t requester);
  // Shows monitors a report or a device change that conn caused.
  void show(proto::WatchKind kind, uint32_t conn, uint32_t device,
            const std::vector<uint8_t>& report, uint32_t event = 0, const std::string& path = {});
  void finish_query(uint32_t removal_id);
  // Keeps an output report written to the device in its log and shows it to monitors.
  void record_output(uint32_t conn, uint32_t device, std::vector<uint8_t> report);

  Connections& conns_;
  WindowTable& windows_;
  HidDevices devices_;
  DeviceNotices notices_;
  StationLog& log_;
  MonitorArea& monitors_;
  std::map<uint32_t, Removal> removals_;
  uint32_t next_removal_ = 1;
  HidBackend* backend_ = nullptr;
};

}  // namespace vz::station
