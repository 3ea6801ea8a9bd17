// Requests about the sound devices: reading the audio model, changing levels, mutes,
// mixer controls, defaults and states, plugging devices in and out, and the two
// kinds of listener: connections that watch (the endpoint view's notification
// threads, `vzctl sound watch`) and open mixers with a callback window.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "protocol/protocol.h"
#include "station/connections.h"
#include "station/monitor_area.h"
#include "station/sound_backend.h"
#include "station/sound_model.h"
#include "station/station_log.h"
#include "station/station_sends.h"
#include "station/window_table.h"

namespace vz::station {

class SoundArea {
 public:
  SoundArea(Connections& conns, WindowTable& windows, StationSends& sends, StationLog& log,
            MonitorArea& monitors)
      : conns_(conns), windows_(windows), sends_(sends), log_(log), monitors_(monitors) {
    station_self_.program = "vz-station";
  }

  // The machine's devices as the profile describes them (checked already).
  void add_profile_devices(const std::vector<proto::SoundDevice>& devices);

  // The backend that real devices come from, if any: writes to its devices reach it,
  // and the caller hears how they went once it has.
  void set_backend(SoundBackend* backend) { backend_ = backend; }
  // What a backend sees of its real devices, told to every listener as any change is.
  // mirror_plug returns the device's id, or 0 when the station cannot take it.
  uint32_t mirror_plug(const proto::SoundDevice& device);
  void mirror_pull(uint32_t device);
  void mirror_levels(uint32_t device, uint8_t flow, const std::vector<double>& levels_db);
  void mirror_mute(uint32_t device, uint8_t flow, bool muted);
  void mirror_default(uint32_t device, uint8_t flow);
  const proto::SoundDevice* find(uint32_t device) const { return model_.find(device); }

  uint32_t handle(Conn&, const proto::SoundList&, proto::SoundModel&);
  uint32_t handle(Conn&, const proto::SoundGet&, proto::SoundDevice&);
  uint32_t handle(Conn&, const proto::SoundAdd&, proto::SoundDevice&);
  uint32_t handle(Conn&, const proto::SoundRemove&, proto::Empty&);
  uint32_t handle(Conn&, const proto::SoundRename&, proto::Empty&);
  uint32_t handle(Conn&, const proto::SoundSetLevel&, proto::Empty&);
  uint32_t handle(Conn&, const proto::SoundSetMute&, proto::Empty&);
  uint32_t handle(Conn&, const proto::SoundSetDefault&, proto::Empty&);
  uint32_t handle(Conn&, const proto::SoundSetState&, proto::Empty&);
  uint32_t handle(Conn&, const proto::MixerSetValues&, proto::Empty&);
  uint32_t handle(Conn&, const proto::MixerOpen&, proto::MixerOpened&);
  uint32_t handle(Conn&, const proto::MixerClose&, proto::Empty&);
  uint32_t handle(Conn&, const proto::SoundWatch&, proto::Empty&);

  void thread_gone(uint32_t conn);
  void process_gone(pid_t pid);

 private:
  struct OpenMixer {
    pid_t pid = 0;
    uint32_t device = 0;
    uint32_t hwnd = 0;
  };

  // Tells every listener of both views about the changes a request made, and the log
  // and the monitors.
  void publish(std::vector<proto::SoundEvent>& events, const Conn& sender,
               const std::string& context);
  // A change of a whole device (plugged, unplugged, renamed), for the log and monitors.
  void tell(const Conn& sender, uint32_t what, uint32_t device, const std::string& name,
            const std::string& words);
  // Publishes a write's changes; those of a backend's devices go on to the backend,
  // and the caller's reply waits for it (kReplyLater).
  template <typename Req>
  uint32_t finish_write(Conn& c, uint32_t err, std::vector<proto::SoundEvent>& events,
                        const std::string& context);
  void post_control_change(uint32_t device, uint32_t control);
  void broadcast_device_change();
  // Keeps model_bytes_ in step after `device` was added or renamed, and drops the
  // devices the model has forgotten (an unplugged device stays until it is old).
  void count_bytes(uint32_t device);

  Connections& conns_;
  WindowTable& windows_;
  StationSends& sends_;
  StationLog& log_;
  MonitorArea& monitors_;
  SoundModel model_;
  size_t model_bytes_ = 0;                   // what the model takes in a SoundList reply
  std::map<uint32_t, size_t> device_bytes_;  // each device's share of it
  SoundBackend* backend_ = nullptr;
  Conn station_self_;  // the sender of what a backend mirrors
  std::set<uint32_t> watchers_;
  std::map<uint32_t, OpenMixer> mixers_;
  uint32_t next_mixer_ = proto::kFirstMixerHandle;
};

}  // namespace vz::station
