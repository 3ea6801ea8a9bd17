// libpulse's main loop interface served by the station's own poller, so the sound
// backend runs on the station's thread: its socket is one more descriptor in the
// station's epoll, its timers bound the station's wait, and its deferred work runs
// once per turn of the loop. Nothing waits on the server, and no thread of libpulse's
// touches the station's model.
#pragma once

#include <pulse/mainloop-api.h>

#include <cstdint>
#include <map>
#include <memory>

#include "station/poller.h"

namespace vz::station::pulse {

class PulseLoop {
 public:
  explicit PulseLoop(Poller& poller);
  ~PulseLoop();
  PulseLoop(const PulseLoop&) = delete;
  PulseLoop& operator=(const PulseLoop&) = delete;

  pa_mainloop_api* api() { return &api_; }
  Poller& poller() { return poller_; }

  // A poller event of Source::kPulse.
  void on_event(uint64_t id, uint32_t events);
  // Runs the timers that are due and the enabled deferred work; call once per turn.
  void dispatch();
  // How long the station may wait before dispatch() has work: -1 for no limit.
  int timeout_ms(int limit_ms) const;

 private:
  // Events are freed by libpulse from inside callbacks, even their own: they are
  // marked dead there and deleted after the turn.
  void collect();

  Poller& poller_;
  pa_mainloop_api api_{};
  uint64_t next_id_ = 1;
  std::map<uint64_t, std::unique_ptr<pa_io_event>> ios_;
  std::map<uint64_t, std::unique_ptr<pa_time_event>> timers_;
  std::map<uint64_t, std::unique_ptr<pa_defer_event>> defers_;
  bool dead_ = false;  // something waits for collect()

  friend struct LoopAccess;
};

}  // namespace vz::station::pulse
