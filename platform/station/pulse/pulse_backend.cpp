/*
 * Mirrors the sinks and sources of a PulseAudio server as station sound devices, and writes the
 * station's volume, mute and default changes back to the server. connect makes a context. Once it
 * is ready, on_state subscribes to sink, source and server changes and asks for three initial
 * lists; reconcile first runs only after all three have answered. After that, each server change
 * updates sinks_, sources_ or the defaults and schedules one deferred reconcile. reconcile pairs
 * sides into devices by device_key, plugs, pulls or updates them in the SoundArea, and applies the
 * server's defaults. Writes are held by serial until the server answers, and losing the server
 * pulls every device, answers pending writes and retries with growing delays.
 */
#include "station/pulse/pulse_backend.h"

#include <pulse/error.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "protocol/station_dir.h"
#include "station/errors.h"
#include "station/pulse/pulse_scale.h"

namespace vz::station::pulse {

namespace {

// Retry delays double from 500 ms up to a ceiling of 30 s, and start waits at most 5 s for the
// first lists.
constexpr int kFirstRetryMs = 500;
constexpr int kLastRetryMs = 30000;
constexpr int kStartWaitMs = 5000;
// Names, descriptions and bus paths are cut to this; nothing longer is kept.
constexpr size_t kMaxServerText = 1024;

std::string bounded(const char* text) {
  if (!text) return {};
  // strnlen stops at 1024 bytes, so longer text from the server is cut there.
  std::string s(text, ::strnlen(text, kMaxServerText));
  return s;
}

std::string property(pa_proplist* props, const char* key) {
  return props ? bounded(pa_proplist_gets(props, key)) : std::string{};
}

// A volume the server sent that libpulse would refuse back: one channel at 100%.
pa_cvolume checked(const pa_cvolume& v) {
  if (pa_cvolume_valid(&v)) return v;
  pa_cvolume norm{};
  pa_cvolume_set(&norm, 1, PA_VOLUME_NORM);
  return norm;
}

template <typename Info>
ServerSide side_of(const Info& i, uint8_t flow) {
  ServerSide s;
  s.flow = flow;
  s.index = i.index;
  s.name = bounded(i.name);
  // The proplist's description is preferred, and the info's own description fills in when the
  // property is absent or empty.
  s.description = property(i.proplist, PA_PROP_DEVICE_DESCRIPTION);
  if (s.description.empty()) s.description = bounded(i.description);
  s.card = i.card;
  s.bus_path = property(i.proplist, PA_PROP_DEVICE_BUS_PATH);
  s.volume = checked(i.volume);
  s.muted = i.mute != 0;
  return s;
}

PulseBackend& self_of(void* userdata) {
  return *static_cast<PulseBackend*>(userdata);
}

}  // namespace

PulseBackend::PulseBackend(SoundArea& area, Poller& poller, StationLog& log, std::string server)
    : area_(area), log_(log), server_(std::move(server)), loop_(poller) {
  pa_mainloop_api* api = loop_.api();
  // The deferred event is created disabled, so any number of schedule_reconcile calls in one loop
  // pass lead to a single reconcile; the callback disables itself first so it runs once per
  // enable.
  reconcile_event_ = api->defer_new(
      api,
      [](pa_mainloop_api* a, pa_defer_event* e, void* userdata) {
        a->defer_enable(e, 0);
        self_of(userdata).reconcile();
      },
      this);
  api->defer_enable(reconcile_event_, 0);
}

PulseBackend::~PulseBackend() {
  if (context_) {
    // The callbacks are cleared before disconnecting, so the disconnect cannot reach on_state
    // while the backend is being destroyed.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
}

std::string PulseBackend::start() {
  // While starting_ is set, lost() records the failure for this call instead of scheduling a
  // retry.
  starting_ = true;
  connect();
  const uint64_t until = monotonic_ms() + kStartWaitMs;
  Poller& poller = loop_.poller();
  std::vector<Poller::Event> events;
  // The loop ends when lost() has dropped the context, the three answers are in, a failure is
  // recorded, or the 5 seconds are spent.
  while (context_ && !listed_ && last_failure_.empty() && monotonic_ms() < until) {
    const int left = static_cast<int>(until - monotonic_ms());
    if (!poller.wait(loop_.timeout_ms(left), events)) break;
    // Only the server's events are taken; the station's own wait again, level-triggered.
    for (const Poller::Event& e : events)
      if (e.source == Poller::Source::kPulse) loop_.on_event(e.id, e.events);
    loop_.dispatch();
  }
  starting_ = false;
  std::string why = last_failure_;
  // Reaching the deadline with no failure recorded means the server never finished answering.
  if (why.empty() && !listed_) why = "it did not answer within 5 seconds";
  if (why.empty()) return {};
  return "cannot take sound devices from the PulseAudio server" +
         (server_.empty() ? std::string{} : " at " + server_) + ": " + why;
}

void PulseBackend::connect() {
  context_ = pa_context_new(loop_.api(), "vz-station");
  if (!context_) {
    lost("libpulse cannot make a context");
    return;
  }
  pa_context_set_state_callback(
      context_, [](pa_context*, void* userdata) { self_of(userdata).on_state(); }, this);
  // A connection refused at once has been reported through on_state already, which
  // let the context go.
  if (pa_context_connect(context_, server_.empty() ? nullptr : server_.c_str(),
                         PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 &&
      context_)
    lost(pa_strerror(pa_context_errno(context_)));
}

void PulseBackend::on_state() {
  switch (pa_context_get_state(context_)) {
    case PA_CONTEXT_READY:
      break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      lost(pa_strerror(pa_context_errno(context_)));
      return;
    default:
      return;
  }
  // ready_ lets writes through from here on; listed_ waits until the lists asked for below have
  // all answered.
  ready_ = true;
  pa_context_set_subscribe_callback(
      context_,
      [](pa_context*, pa_subscription_event_type_t type, uint32_t index, void* userdata) {
        self_of(userdata).on_event_of(type, index);
      },
      this);
  auto mask = static_cast<pa_subscription_mask_t>(
      PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);
  if (pa_operation* op = pa_context_subscribe(context_, mask, nullptr, nullptr))
    pa_operation_unref(op);
  // Three answers are awaited: the end of the sink list, the end of the source list and the server
  // info, and each ends in one_list_done.
  waiting_lists_ = 3;
  if (pa_operation* op = pa_context_get_sink_info_list(
          context_,
          [](pa_context*, const pa_sink_info* i, int eol, void* userdata) {
            PulseBackend& self = self_of(userdata);
            if (eol) return self.one_list_done();
            self.take_side(side_of(*i, proto::kRender));
          },
          this))
    pa_operation_unref(op);
  if (pa_operation* op = pa_context_get_source_info_list(
          context_,
          [](pa_context*, const pa_source_info* i, int eol, void* userdata) {
            PulseBackend& self = self_of(userdata);
            if (eol) return self.one_list_done();
            // Sources that monitor a sink are skipped, so only real inputs become capture sides.
            if (i->monitor_of_sink == PA_INVALID_INDEX)
              self.take_side(side_of(*i, proto::kCapture));
          },
          this))
    pa_operation_unref(op);
  if (pa_operation* op = pa_context_get_server_info(
          context_,
          [](pa_context*, const pa_server_info* i, void* userdata) {
            PulseBackend& self = self_of(userdata);
            // A null info still counts as an answer, so a failed query cannot hold up the listing.
            if (i) self.take_defaults(*i);
            self.one_list_done();
          },
          this))
    pa_operation_unref(op);
}

void PulseBackend::one_list_done() {
  if (--waiting_lists_ > 0) return;
  listed_ = true;
  // A complete listing resets the retry delay, so the next loss starts again at 500 ms, and clears
  // the failure start() would report.
  retry_ms_ = 0;
  last_failure_.clear();
  log_.write("sound devices from the PulseAudio server" +
             (server_.empty() ? std::string{} : " at " + server_) + ": " +
             std::to_string(sinks_.size()) + " sinks, " + std::to_string(sources_.size()) +
             " sources");
  // reconcile is called directly here because schedule_reconcile did nothing while listed_ was
  // false, so the sides taken during listing are mirrored only now.
  reconcile();
}

void PulseBackend::on_event_of(pa_subscription_event_type_t type, uint32_t index) {
  const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
  const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
  if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
    ask_server_info();
    return;
  }
  uint8_t flow = facility == PA_SUBSCRIPTION_EVENT_SINK ? proto::kRender : proto::kCapture;
  if (facility != PA_SUBSCRIPTION_EVENT_SINK && facility != PA_SUBSCRIPTION_EVENT_SOURCE) return;
  // New and change events both fetch the side again, while a removal drops it without asking the
  // server.
  if (kind == PA_SUBSCRIPTION_EVENT_REMOVE)
    drop_side(flow, index);
  else
    ask_side(flow, index);
}

void PulseBackend::ask_server_info() {
  if (pa_operation* op = pa_context_get_server_info(
          context_,
          [](pa_context*, const pa_server_info* i, void* userdata) {
            if (i) self_of(userdata).take_defaults(*i);
          },
          this))
    pa_operation_unref(op);
}

void PulseBackend::ask_side(uint8_t flow, uint32_t index) {
  pa_operation* op = nullptr;
  // eol < 0: the side went before the answer; its removal is on its way.
  if (flow == proto::kRender)
    op = pa_context_get_sink_info_by_index(
        context_, index,
        [](pa_context*, const pa_sink_info* i, int eol, void* userdata) {
          if (!eol && i) self_of(userdata).take_side(side_of(*i, proto::kRender));
        },
        this);
  else
    op = pa_context_get_source_info_by_index(
        context_, index,
        [](pa_context*, const pa_source_info* i, int eol, void* userdata) {
          if (!eol && i && i->monitor_of_sink == PA_INVALID_INDEX)
            self_of(userdata).take_side(side_of(*i, proto::kCapture));
        },
        this);
  if (op) pa_operation_unref(op);
}

void PulseBackend::take_side(ServerSide side) {
  // operator[] inserts a new side or replaces its info but keeps the volume, levels and mute last
  // mirrored, which reconcile compares against.
  Known& k = sides(side.flow)[side.index];
  k.side = std::move(side);
  schedule_reconcile();
}

void PulseBackend::drop_side(uint8_t flow, uint32_t index) {
  // Only the removal of a side that was known leads to a reconcile.
  if (sides(flow).erase(index)) schedule_reconcile();
}

void PulseBackend::take_defaults(const pa_server_info& info) {
  default_sink_ = bounded(info.default_sink_name);
  default_source_ = bounded(info.default_source_name);
  schedule_reconcile();
}

void PulseBackend::schedule_reconcile() {
  // Before the listing is complete nothing is scheduled; one_list_done runs the first reconcile.
  if (listed_) loop_.api()->defer_enable(reconcile_event_, 1);
}

void PulseBackend::reconcile() {
  // Which sides make which device now.
  struct Wanted {
    uint32_t sink = PA_INVALID_INDEX;
    uint32_t source = PA_INVALID_INDEX;
  };
  std::map<std::string, Wanted> wanted;
  for (uint8_t flow : {proto::kRender, proto::kCapture}) {
    for (const auto& [index, k] : sides(flow)) {
      std::string key = device_key(k.side);
      uint32_t& slot = flow == proto::kRender ? wanted[key].sink : wanted[key].source;
      // For example, two sinks of one card share a key: the first keeps the card's key, and the
      // second is keyed as if it had no card and no bus path.
      if (slot != PA_INVALID_INDEX) {
        // A second sink (or source) of one card is a device of its own.
        ServerSide alone = k.side;
        alone.card = PA_INVALID_INDEX;
        alone.bus_path.clear();
        key = device_key(alone);
      }
      (flow == proto::kRender ? wanted[key].sink : wanted[key].source) = index;
    }
  }
  // Devices gone, or with other sides than they had, leave.
  for (auto it = devices_.begin(); it != devices_.end();) {
    auto w = wanted.find(it->first);
    // A device stays only when its key is still wanted with exactly the same sink and source
    // indices; any other change pulls it, and the loop below plugs it again.
    if (w != wanted.end() && w->second.sink == it->second.sink &&
        w->second.source == it->second.source) {
      ++it;
      continue;
    }
    if (it->second.device) {
      keys_.erase(it->second.device);
      area_.mirror_pull(it->second.device);
    }
    it = devices_.erase(it);
  }
  for (const auto& [key, w] : wanted) {
    Known* sink = w.sink == PA_INVALID_INDEX ? nullptr : &sinks_[w.sink];
    Known* source = w.source == PA_INVALID_INDEX ? nullptr : &sources_[w.source];
    Known* both[2] = {sink, source};
    Mirrored& m = devices_[key];
    // devices_[key] makes an empty entry for a new key, and device stays 0 until a plug succeeds,
    // so a device left out is tried again on every later reconcile.
    if (!m.device) {
      m.sink = w.sink;
      m.source = w.source;
      try {
        proto::SoundDevice d =
            station_device(sink ? &sink->side : nullptr, source ? &source->side : nullptr);
        m.name = d.name;
        m.device = area_.mirror_plug(d);
      } catch (const std::exception& e) {
        log_.write(std::string("sound: a device from the sound server is left out: ") + e.what());
      }
      if (!m.device) continue;
      keys_[m.device] = key;
      for (Known* k : both) {
        if (!k) continue;
        // A newly plugged device records the server's current values as already mirrored, so none
        // of them is sent to the area a second time.
        k->volume = k->side.volume;
        k->levels = levels_from(k->volume);
        k->muted = k->side.muted;
        k->muted_known = true;
      }
      continue;
    }
    for (uint8_t flow : {proto::kRender, proto::kCapture}) {
      Known* k = both[flow];
      if (!k) continue;
      // Only a volume or mute that differs is pushed, and muted_known being false forces the mute
      // through once.
      if (!pa_cvolume_equal(&k->volume, &k->side.volume)) {
        k->volume = k->side.volume;
        k->levels = levels_from(k->volume);
        area_.mirror_levels(m.device, flow, k->levels);
      }
      if (!k->muted_known || k->muted != k->side.muted) {
        k->muted = k->side.muted;
        k->muted_known = true;
        area_.mirror_mute(m.device, flow, k->muted);
      }
    }
  }
  // The server's defaults are the station's, for every role.
  for (uint8_t flow : {proto::kRender, proto::kCapture}) {
    const std::string& name = flow == proto::kRender ? default_sink_ : default_source_;
    for (const auto& [device, key] : keys_) {
      const Mirrored& m = devices_[key];
      const uint32_t index = flow == proto::kRender ? m.sink : m.source;
      // A device becomes the default for a flow when its side there carries the server's default
      // name; mirror_default is skipped when the device already holds every role.
      if (index == PA_INVALID_INDEX || sides(flow)[index].side.name != name) continue;
      const proto::SoundDevice* d = area_.find(device);
      if (d && d->side(flow).default_roles != proto::kAllRoles) area_.mirror_default(device, flow);
    }
  }
}

// The lookup goes from device to key, then to the Mirrored entry, then to the side index; it
// returns null when this backend does not mirror the device or that side is gone.
PulseBackend::Known* PulseBackend::known(uint32_t device, uint8_t flow) {
  auto key = keys_.find(device);
  if (key == keys_.end()) return nullptr;
  const Mirrored& m = devices_[key->second];
  const uint32_t index = flow == proto::kRender ? m.sink : m.source;
  auto it = sides(flow).find(index);
  return it == sides(flow).end() ? nullptr : &it->second;
}

void PulseBackend::start_write(Known& k, Start begin, WriteDone done) {
  // Each write gets a serial and a Ticket naming this backend and that serial; the Ticket is the
  // callback's userdata and lives in writes_ until the answer comes.
  const uint64_t serial = next_write_++;
  auto ticket = std::make_unique<Ticket>(Ticket{this, serial});
  pa_operation* op = begin(*this, k, ticket.get());
  if (!op) {
    // When libpulse returns no operation, the caller hears the failure at once and nothing is
    // kept.
    done(kErrorGenFailure);
    return;
  }
  writes_[serial] = Write{std::move(done), k.side.flow, k.side.index, std::move(ticket)};
  pa_operation_unref(op);
}

// Once the context is gone no answer comes: lost() answers the writes in flight.
void PulseBackend::on_write_done(pa_context*, int success, void* userdata) {
  const Ticket& t = *static_cast<const Ticket*>(userdata);
  PulseBackend& self = *t.self;
  auto it = self.writes_.find(t.serial);
  // A serial that is no longer in writes_ has already been answered, for example by lost().
  if (it == self.writes_.end()) return;
  Write w = std::move(it->second);
  self.writes_.erase(it);
  if (!success) {
    self.log_.write("sound: the server refused a write: " +
                    std::string(pa_strerror(pa_context_errno(self.context_))));
    // What the station holds is no longer what the server has: take the server's again.
    auto side = self.sides(w.flow).find(w.index);
    if (side != self.sides(w.flow).end()) {
      // A volume with zero channels never equals a real one, and muted_known being false forces
      // the mute, so the answer from ask_side is mirrored to the area in full.
      side->second.volume.channels = 0;
      side->second.muted_known = false;
      self.ask_side(w.flow, w.index);
    }
    // The server info is asked for too, because the refused write may have been a default.
    self.ask_server_info();
  }
  w.done(success ? 0 : kErrorGenFailure);
}

void PulseBackend::write_side(uint32_t device, uint8_t flow, WriteDone done) {
  Known* k = known(device, flow);
  const proto::SoundDevice* d = area_.find(device);
  if (!k || !d || !ready_) {
    done(kErrorDeviceNotConnected);
    return;
  }
  const proto::SoundSide& s = d->side(flow);
  // One answer for the volume and the mute together.
  struct Both {
    WriteDone done;
    // outstanding starts at 1 for the final one(0), so done cannot fire while writes are still
    // being started, even if start_write fails at once. If volume and mute both differ, it goes 1,
    // 2, 3; the two answers and one(0) bring it back to 0, and done gets the first nonzero error
    // or 0. With nothing to write, one(0) takes it from 1 to 0 and done(0) runs at once.
    int outstanding = 1;
    uint32_t error = 0;
  };
  auto both = std::make_shared<Both>();
  both->done = std::move(done);
  auto one = [both](uint32_t e) {
    if (e && !both->error) both->error = e;
    if (--both->outstanding == 0) both->done(both->error);
  };
  if (s.level_db != k->levels) {
    // The written volume is recorded in k, so a later server change carrying this same volume
    // compares equal in reconcile and is not mirrored back.
    k->levels = s.level_db;
    k->volume = volume_from(s.level_db, k->side.volume.channels);
    ++both->outstanding;
    start_write(
        *k,
        [](PulseBackend& self, const Known& kn, void* userdata) {
          return kn.side.flow == proto::kRender
                     ? pa_context_set_sink_volume_by_index(self.context_, kn.side.index, &kn.volume,
                                                           on_write_done, userdata)
                     : pa_context_set_source_volume_by_index(self.context_, kn.side.index,
                                                             &kn.volume, on_write_done, userdata);
        },
        one);
  }
  if (!k->muted_known || (s.muted != 0) != k->muted) {
    k->muted = s.muted != 0;
    k->muted_known = true;
    ++both->outstanding;
    start_write(
        *k,
        [](PulseBackend& self, const Known& kn, void* userdata) {
          return kn.side.flow == proto::kRender
                     ? pa_context_set_sink_mute_by_index(self.context_, kn.side.index, kn.muted,
                                                         on_write_done, userdata)
                     : pa_context_set_source_mute_by_index(self.context_, kn.side.index, kn.muted,
                                                           on_write_done, userdata);
        },
        one);
  }
  one(0);
}

void PulseBackend::write_default(uint32_t device, uint8_t flow, WriteDone done) {
  Known* k = known(device, flow);
  if (!k || !ready_) {
    done(kErrorDeviceNotConnected);
    return;
  }
  if (flow == proto::kRender)
    default_sink_ = k->side.name;
  else
    default_source_ = k->side.name;
  start_write(
      *k,
      [](PulseBackend& self, const Known& kn, void* userdata) {
        return kn.side.flow == proto::kRender
                   ? pa_context_set_default_sink(self.context_, kn.side.name.c_str(), on_write_done,
                                                 userdata)
                   : pa_context_set_default_source(self.context_, kn.side.name.c_str(),
                                                   on_write_done, userdata);
      },
      std::move(done));
}

void PulseBackend::lost(const std::string& why) {
  const bool was_ready = ready_;
  ready_ = false;
  listed_ = false;
  if (context_) {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }
  // The writes in flight will hear nothing more: their callers hear it now.
  auto writes = std::move(writes_);
  writes_.clear();
  for (auto& [serial, w] : writes) w.done(kErrorDeviceNotConnected);
  for (const auto& [key, m] : devices_)
    if (m.device) area_.mirror_pull(m.device);
  devices_.clear();
  keys_.clear();
  sinks_.clear();
  sources_.clear();
  default_sink_.clear();
  default_source_.clear();
  // During start() the failure is kept for start() to report, and no retry is scheduled.
  if (starting_) {
    last_failure_ = why;
    return;
  }
  // The delays run 500, 1000, 2000, 4000, 8000 and 16000 ms, then 30000 ms from there on, because
  // the doubled 32000 is capped.
  retry_ms_ = retry_ms_ ? std::min(retry_ms_ * 2, kLastRetryMs) : kFirstRetryMs;
  // One line when the server goes; the retries that fail after it stay quiet.
  if (was_ready || last_failure_.empty())
    log_.write("sound server lost (" + why + "): its devices are unplugged; trying again in " +
               std::to_string(retry_ms_) + " ms, then less and less often");
  last_failure_ = why;
  retry_later();
}

void PulseBackend::retry_later() {
  timeval tv{};
  pa_gettimeofday(&tv);
  pa_timeval_add(&tv, static_cast<pa_usec_t>(retry_ms_) * 1000);
  pa_mainloop_api* api = loop_.api();
  // One timer event is reused across losses by restarting it.
  if (retry_event_) {
    api->time_restart(retry_event_, &tv);
    return;
  }
  retry_event_ = api->time_new(
      api, &tv,
      [](pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata) {
        // When the timer fires a fresh context is made, and a failure comes back through lost()
        // with the next, longer delay.
        self_of(userdata).connect();
      },
      this);
}

}  // namespace vz::station::pulse
