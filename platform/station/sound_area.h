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
#include "station/sound_model.h"
#include "station/station_sends.h"
#include "station/window_table.h"

namespace vz::station {

class SoundArea {
 public:
  SoundArea(Connections& conns, WindowTable& windows, StationSends& sends)
      : conns_(conns), windows_(windows), sends_(sends) {}

  // The machine's devices as the profile describes them (checked already).
  void add_profile_devices(const std::vector<proto::SoundDevice>& devices);

  uint32_t handle(Conn&, const proto::SoundList&, proto::SoundModel&);
  uint32_t handle(Conn&, const proto::SoundGet&, proto::SoundDevice&);
  uint32_t handle(Conn&, const proto::SoundAdd&, proto::SoundDevice&);
  uint32_t handle(Conn&, const proto::SoundRemove&, proto::Empty&);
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

  // Tells every listener of both views about the changes a request made.
  void publish(std::vector<proto::SoundEvent>& events, pid_t sender, const std::string& context);
  void post_control_change(uint32_t device, uint32_t control);
  void broadcast_device_change();

  Connections& conns_;
  WindowTable& windows_;
  StationSends& sends_;
  SoundModel model_;
  size_t model_bytes_ = 0;  // what the model takes in a SoundList reply
  std::set<uint32_t> watchers_;
  std::map<uint32_t, OpenMixer> mixers_;
  uint32_t next_mixer_ = 1;
};

}  // namespace vz::station
