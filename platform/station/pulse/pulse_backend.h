// The station's sound devices taken from a PulseAudio server (PipeWire serves the same
// protocol through pipewire-pulse): every sink and source becomes a side of a station
// device (pulse_mirror.h), with its level, mute and default kept in step both ways.
// Writes through either sound view go to the server; the server's changes, whoever made
// them, reach the station's listeners; sinks and sources that come and go are plugged
// and pulled.
//
// It runs on the station's loop (pulse_loop.h): libpulse's asynchronous calls only, so
// a slow or stuck server never holds the station up. When the server goes away the
// devices are pulled and the backend connects again after 0.5 s, doubling up to 30 s;
// when the server is back, so are the devices, under the ids they had.
#pragma once

#include <pulse/context.h>
#include <pulse/introspect.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "station/poller.h"
#include "station/pulse/pulse_loop.h"
#include "station/pulse/pulse_mirror.h"
#include "station/sound_area.h"
#include "station/sound_backend.h"
#include "station/station_log.h"

namespace vz::station::pulse {

class PulseBackend final : public SoundBackend {
 public:
  // `server`: the address in libpulse's form, or "" for libpulse's own choice.
  PulseBackend(SoundArea& area, Poller& poller, StationLog& log, std::string server);
  ~PulseBackend() override;

  // Connects and mirrors what the server has, waiting at most a few seconds; returns
  // "" or why the server could not be reached.
  std::string start();

  // A poller event of Source::kPulse; then once per turn of the station's loop, turn().
  void on_event(uint64_t id, uint32_t events) { loop_.on_event(id, events); }
  void turn() { loop_.dispatch(); }
  // How long the station may wait, at most limit_ms.
  int timeout_ms(int limit_ms) const { return loop_.timeout_ms(limit_ms); }

  bool owns(uint32_t device) const override { return keys_.contains(device); }
  void write_side(uint32_t device, uint8_t flow, WriteDone done) override;
  void write_default(uint32_t device, uint8_t flow, WriteDone done) override;

 private:
  // What the station holds of one server side beyond the server's own description.
  // One server side: what the server said of it last, and the volume and mute the
  // station's model stands for (told by the server, or written by the station), so a
  // change is passed on only when the server's volume really differs.
  struct Known {
    ServerSide side;
    pa_cvolume volume{};  // channels 0: unknown, passed on whatever it is
    std::vector<double> levels;
    bool muted = false;
    bool muted_known = false;
  };
  // What libpulse hands back to a write's callback.
  struct Ticket {
    PulseBackend* self = nullptr;
    uint64_t serial = 0;
  };
  struct Write {
    WriteDone done;
    uint8_t flow = 0;
    uint32_t index = PA_INVALID_INDEX;
    std::unique_ptr<Ticket> ticket;
  };
  struct Mirrored {
    uint32_t device = 0;  // 0 while it waits to be plugged
    std::string name;
    uint32_t sink = PA_INVALID_INDEX;
    uint32_t source = PA_INVALID_INDEX;
  };

  void connect();
  void on_state();
  void one_list_done();
  void on_event_of(pa_subscription_event_type_t type, uint32_t index);
  void ask_server_info();
  void ask_side(uint8_t flow, uint32_t index);
  void take_side(ServerSide side);
  void drop_side(uint8_t flow, uint32_t index);
  void take_defaults(const pa_server_info& info);
  // Makes the station's devices match the sides known now: plugs, pulls and replugs
  // (a device that gained or lost a side), then passes on levels, mutes and defaults.
  void reconcile();
  void schedule_reconcile();
  // The server went away: pulls every device, fails the writes in flight, retries.
  void lost(const std::string& why);
  void retry_later();
  // Starts one write; `done` runs when the server answers (or is gone).
  using Start = pa_operation* (*)(PulseBackend& self, const Known& k, void* userdata);
  void start_write(Known& k, Start begin, WriteDone done);
  static void on_write_done(pa_context*, int success, void* userdata);

  std::map<uint32_t, Known>& sides(uint8_t flow) {
    return flow == proto::kRender ? sinks_ : sources_;
  }
  Known* known(uint32_t device, uint8_t flow);

  SoundArea& area_;
  StationLog& log_;
  std::string server_;
  PulseLoop loop_;
  pa_context* context_ = nullptr;
  bool ready_ = false;
  bool starting_ = false;  // within start(): a failure ends it instead of a retry
  bool listed_ = false;    // the first full listing since connecting has arrived
  int waiting_lists_ = 0;
  std::map<uint32_t, Known> sinks_, sources_;
  std::string default_sink_, default_source_;
  std::map<std::string, Mirrored> devices_;  // by device_key
  std::map<uint32_t, std::string> keys_;     // station device -> its key
  std::map<uint64_t, Write> writes_;         // in flight, by serial
  uint64_t next_write_ = 1;
  pa_defer_event* reconcile_event_ = nullptr;
  pa_time_event* retry_event_ = nullptr;
  int retry_ms_ = 0;
  std::string last_failure_;  // logged once until the server is back
};

}  // namespace vz::station::pulse
