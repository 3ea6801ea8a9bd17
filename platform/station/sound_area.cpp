/*
 * Keeps the sound device model that clients read and change, with bounds on its size and on the
 * number of open mixers. Each change request runs the model, which fills a list of SoundEvents.
 * publish() then logs each event, shows it to monitors, queues it to every watching connection and
 * posts mixer control changes to the windows that asked for them. It also broadcasts a device
 * change when devices were added, removed or changed state. model_bytes_ tracks the encoded size
 * of each device, so the whole model fits in one SoundList reply.
 */
#include "station/sound_area.h"

#include "machine/sound.h"
#include "mmsystem.h"
#include "protocol/sound_views.h"
#include "protocol/station_dir.h"
#include "station/errors.h"
#include "station/sound_words.h"

namespace vz::station {

namespace {

// Bounds on what clients can make the station hold.
constexpr size_t kMaxSoundDevices = 1024;
constexpr size_t kMaxMixersPerProcess = 1024;
constexpr size_t kGuidBytes = 16;
// Every client lists the whole model in one reply (both sound views start there), so
// the model never grows past what one reply carries, with room to spare: a thousand
// devices of the usual shape take about 2 MiB.
constexpr size_t kMaxModelBytes = 4u << 20;
// The model is kept at least eight times smaller than the largest packet.
static_assert(kMaxModelBytes * 8 < transport::kMaxPacket);

// The device's size as encoded by wire::Writer; count_bytes() adds this figure to model_bytes_.
size_t wire_size(const proto::SoundDevice& d) {
  wire::Writer w;
  w.put(d);
  return w.bytes().size();
}

// Accepts an empty context or exactly kGuidBytes bytes; the level and mute handlers refuse any
// other length.
bool valid_context(const std::string& context) {
  return context.empty() || context.size() == kGuidBytes;
}

}  // namespace

// Profile devices take the same add path and byte count, but their events are discarded: nothing
// is published or logged here, and kMaxSoundDevices is not checked.
void SoundArea::add_profile_devices(const std::vector<proto::SoundDevice>& devices) {
  std::vector<proto::SoundEvent> events;
  for (const proto::SoundDevice& d : devices) count_bytes(model_.add(d, events));
}

// Brings model_bytes_ up to date after a change that touched device. First every tracked device
// the model no longer has is subtracted and forgotten, which covers any device the model dropped,
// not only the one named; then device's own size is measured again. Example: a device tracked at
// 300 bytes and renamed to 320 bytes raises model_bytes_ by 20.
void SoundArea::count_bytes(uint32_t device) {
  for (auto it = device_bytes_.begin(); it != device_bytes_.end();) {
    if (model_.find(it->first)) {
      ++it;
      continue;
    }
    model_bytes_ -= it->second;
    it = device_bytes_.erase(it);
  }
  if (const proto::SoundDevice* d = model_.find(device)) {
    size_t& bytes = device_bytes_[device];
    model_bytes_ -= bytes;
    bytes = wire_size(*d);
    model_bytes_ += bytes;
  }
}

// ---- listeners ----

void SoundArea::publish(std::vector<proto::SoundEvent>& events, const Conn& sender,
                        const std::string& context) {
  bool devices_changed = false;
  for (proto::SoundEvent& e : events) {
    // Each event is stamped with the sender's pid and the context before it is framed, so watchers
    // see who made the change.
    e.sender_pid = static_cast<uint32_t>(sender.pid);
    e.context = context;
    const proto::SoundDevice* d = model_.find(e.device);
    const std::string words = sound_change_words(e, d);
    log_.write((d ? sound_device_words(d->id, d->name) + ": " : "sound: ") + words);
    if (monitors_.watching()) {
      proto::WatchEvent w;
      w.kind = proto::kWatchSound;
      w.from = monitors_.thread(sender);
      w.event = e.kind;
      w.id = e.device;
      w.text = d ? d->name : "";
      w.tip = words;
      monitors_.show(std::move(w));
    }
    // One framed packet is shared by all the watchers.
    auto packet = transport::frame(e);
    for (uint32_t conn : watchers_) conns_.queue(conn, packet);
    if (e.control) post_control_change(e.device, e.control);
    devices_changed |= e.kind == proto::kEndpointAdded || e.kind == proto::kEndpointRemoved ||
                       e.kind == proto::kStateChanged;
  }
  // The device-change broadcast runs once per publish, after all the events, however many device
  // events there were.
  if (devices_changed) broadcast_device_change();
}

void SoundArea::tell(const Conn& sender, uint32_t what, uint32_t device, const std::string& name,
                     const std::string& words) {
  log_.write(sound_device_words(device, name) + " " + escape_controls(words));
  if (!monitors_.watching()) return;
  proto::WatchEvent w;
  w.kind = proto::kWatchSound;
  w.from = monitors_.thread(sender);
  w.event = what;
  w.id = device;
  w.text = name;
  w.tip = words;
  monitors_.show(std::move(w));
}

// Only mixers opened on this device with a window receive MM_MIXM_CONTROL_CHANGE, with the mixer
// handle as wparam and the control as lparam. A mixer whose window no longer exists is skipped.
// The message is queued straight to the window's connection rather than sent through StationSends.
void SoundArea::post_control_change(uint32_t device, uint32_t control) {
  for (const auto& [handle, m] : mixers_) {
    if (m.device != device || !m.hwnd) continue;
    Window* w = windows_.find(m.hwnd);
    if (!w) continue;
    proto::PostedMessage msg;
    msg.hwnd = m.hwnd;
    msg.msg = MM_MIXM_CONTROL_CHANGE;
    msg.wparam = handle;
    msg.lparam = control;
    msg.time = static_cast<uint32_t>(monotonic_ms());
    conns_.queue(w->rec.conn, transport::frame(msg));
  }
}

// The wave devices came or went: every top-level window hears it, as from winmm.
void SoundArea::broadcast_device_change() {
  // The message number comes from registering the name winmm_devicechange with the window table,
  // so every client resolves the same number.
  uint32_t msg = windows_.register_message("winmm_devicechange");
  std::vector<uint32_t> targets;
  for (const Window* w : windows_.list(proto::kAllDesktops, 0, 0)) targets.push_back(w->rec.hwnd);
  for (uint32_t hwnd : targets) sends_.send(hwnd, msg, 0, 0, {});
}

void SoundArea::thread_gone(uint32_t conn) {
  watchers_.erase(conn);
}

void SoundArea::process_gone(pid_t pid) {
  // Mixers belong to processes and watchers belong to connections, so each is cleared when its own
  // owner ends.
  std::erase_if(mixers_, [pid](const auto& m) { return m.second.pid == pid; });
}

// ---- handlers ----

uint32_t SoundArea::handle(Conn&, const proto::SoundList&, proto::SoundModel& rep) {
  rep.generation = model_.generation();
  rep.devices = model_.devices();
  return 0;
}

uint32_t SoundArea::handle(Conn&, const proto::SoundGet& req, proto::SoundDevice& rep) {
  const proto::SoundDevice* d = model_.find(req.device);
  if (!d) return kErrorNotFound;
  rep = *d;
  return 0;
}

uint32_t SoundArea::handle(Conn& c, const proto::SoundAdd& req, proto::SoundDevice& rep) {
  // Three limits are checked in order: the number of live devices, the validity of the device, and
  // the model's encoded size staying within kMaxModelBytes. The reply is the device as the model
  // stored it, with the id the model gave it.
  if (model_.live_count() >= kMaxSoundDevices) return kErrorNotEnoughMemory;
  if (!machine::check_sound_device(req.device).empty()) return kErrorInvalidParameter;
  if (model_bytes_ + wire_size(req.device) > kMaxModelBytes) return kErrorNotEnoughMemory;
  std::vector<proto::SoundEvent> events;
  rep = *model_.find(model_.add(req.device, events));
  count_bytes(rep.id);
  tell(c, proto::kWatchSoundPlugged, rep.id, rep.name, "plugged in");
  publish(events, c, {});
  return 0;
}

uint32_t SoundArea::handle(Conn& c, const proto::SoundRemove& req, proto::Empty&) {
  const proto::SoundDevice* d = model_.find(req.device);
  const std::string name = d ? d->name : "";
  std::vector<proto::SoundEvent> events;
  if (!model_.remove(req.device, events)) return kErrorNotFound;
  count_bytes(req.device);
  tell(c, proto::kWatchSoundUnplugged, req.device, name, "unplugged");
  // Its open mixers stay open but hear nothing more, as with an unplugged device.
  publish(events, c, {});
  return 0;
}

uint32_t SoundArea::handle(Conn& c, const proto::SoundRename& req, proto::Empty&) {
  const proto::SoundDevice* d = model_.find(req.device);
  const std::string old_name = d ? d->name : "";
  // Only growth is checked, and only for an existing device; the growth is measured as the extra
  // characters in the new name.
  if (d && req.name.size() > old_name.size() &&
      model_bytes_ + (req.name.size() - old_name.size()) > kMaxModelBytes)
    return kErrorNotEnoughMemory;
  std::vector<proto::SoundEvent> events;
  uint32_t err = model_.rename(req.device, req.name, events);
  // A rename that produces no events returns here, with nothing logged or published.
  if (err || events.empty()) return err;
  count_bytes(req.device);
  tell(c, proto::kWatchSoundRenamed, req.device, req.name, "renamed from \"" + old_name + "\"");
  publish(events, c, {});
  return 0;
}

uint32_t SoundArea::handle(Conn& c, const proto::SoundSetLevel& req, proto::Empty&) {
  if (!valid_context(req.context)) return kErrorInvalidParameter;
  std::vector<proto::SoundEvent> events;
  uint32_t err = model_.set_level(req.device, req.flow, req.channel, req.level_db, events);
  // Whatever events the model produced are published before err is returned.
  publish(events, c, req.context);
  return err;
}

uint32_t SoundArea::handle(Conn& c, const proto::SoundSetMute& req, proto::Empty&) {
  if (!valid_context(req.context)) return kErrorInvalidParameter;
  std::vector<proto::SoundEvent> events;
  uint32_t err = model_.set_mute(req.device, req.flow, req.muted != 0, events);
  publish(events, c, req.context);
  return err;
}

uint32_t SoundArea::handle(Conn& c, const proto::SoundSetDefault& req, proto::Empty&) {
  std::vector<proto::SoundEvent> events;
  uint32_t err = model_.set_default(req.device, req.flow, req.roles, events);
  publish(events, c, {});
  return err;
}

uint32_t SoundArea::handle(Conn& c, const proto::SoundSetState& req, proto::Empty&) {
  std::vector<proto::SoundEvent> events;
  uint32_t err = model_.set_state(req.device, req.flow, req.state, events);
  publish(events, c, {});
  return err;
}

uint32_t SoundArea::handle(Conn& c, const proto::MixerSetValues& req, proto::Empty&) {
  // A mixer handle of 0 skips the handle checks. A nonzero handle must belong to this process's
  // mixer on the same device, and that device must still be a mixer.
  if (req.mixer) {
    auto it = mixers_.find(req.mixer);
    if (it == mixers_.end() || it->second.pid != c.pid || it->second.device != req.device)
      return kErrorInvalidHandle;
    const proto::SoundDevice* d = model_.find(req.device);
    if (!d || !proto::is_mixer(*d)) return kErrorNotFound;
  }
  std::vector<proto::SoundEvent> events;
  uint32_t err = model_.set_control(req.device, req.control, req.values, events);
  publish(events, c, {});
  return err;
}

uint32_t SoundArea::handle(Conn& c, const proto::MixerOpen& req, proto::MixerOpened& rep) {
  if (!model_.find(req.device)) return kErrorNotFound;
  if (req.hwnd) {
    // Changes go only to a window of the process that opened the mixer.
    Window* w = windows_.find(req.hwnd);
    if (!w) return kErrorInvalidWindowHandle;
    if (w->rec.pid != static_cast<uint32_t>(c.pid)) return kErrorAccessDenied;
  }
  size_t open = 0;
  // Open mixers are counted by scanning all of them for this pid, so kMaxMixersPerProcess applies
  // to each process separately.
  for (const auto& [handle, m] : mixers_) open += m.pid == c.pid;
  if (open >= kMaxMixersPerProcess) return kErrorNotEnoughMemory;
  // Handles come from a counter that increases with each open.
  rep.handle = next_mixer_++;
  mixers_[rep.handle] = OpenMixer{c.pid, req.device, req.hwnd};
  return 0;
}

uint32_t SoundArea::handle(Conn& c, const proto::MixerClose& req, proto::Empty&) {
  auto it = mixers_.find(req.handle);
  if (it == mixers_.end() || it->second.pid != c.pid) return kErrorInvalidHandle;
  mixers_.erase(it);
  return 0;
}

uint32_t SoundArea::handle(Conn& c, const proto::SoundWatch& req, proto::Empty&) {
  // Watching is kept per connection in a set, so turning it on twice is the same as turning it on
  // once.
  if (req.on)
    watchers_.insert(c.id);
  else
    watchers_.erase(c.id);
  return 0;
}

}  // namespace vz::station
