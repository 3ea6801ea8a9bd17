/*
 * Keeps every sound device in one vector, unplugged ones included and marked removed, and carries
 * out each write on it. Each write finds a plugged-in device through find_mut, checks its
 * arguments, changes the side or control, appends the resulting SoundEvents to the caller's vector
 * and bumps the generation through changed(). Bound mixer controls mirror a side's level and mute:
 * refresh_bound rewrites them after each change, and set_control turns a write to a sided control
 * into set_level or set_mute calls. set_default moves default roles between sides, and
 * settle_defaults repairs them after any add, removal or state change.
 */
#include "station/sound_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

#include "machine/sound.h"
#include "protocol/sound_places.h"
#include "protocol/sound_scale.h"
#include "station/errors.h"

namespace vz::station {

namespace {

using proto::SoundControl;
using proto::SoundDestination;
using proto::SoundDevice;
using proto::SoundEvent;
using proto::SoundLine;
using proto::SoundSide;

// Loops over this walk playback then recording; add and remove also index two-element arrays by
// these values.
constexpr uint8_t kFlows[] = {proto::kRender, proto::kCapture};
// Each role is a bit position: role r is bit 1<<r in default_roles.
constexpr uint8_t kRoles[] = {proto::kConsole, proto::kMultimedia, proto::kCommunications};

bool valid_flow(uint8_t flow) {
  return flow == proto::kRender || flow == proto::kCapture;
}

bool valid_state(uint32_t state) {
  return state == proto::kStateActive || state == proto::kStateDisabled ||
         state == proto::kStateNotPresent || state == proto::kStateUnplugged;
}

using proto::items_per_channel;

// The model owns its devices, so what the shared read-only lookup finds may be changed here.
SoundControl* bound_control(SoundDevice& d, uint8_t flow, uint8_t kind) {
  return const_cast<SoundControl*>(proto::bound_control(std::as_const(d), flow, kind));
}

SoundEvent event(uint8_t kind, const SoundDevice& d, uint8_t flow) {
  SoundEvent e;
  e.kind = kind;
  e.device = d.id;
  e.flow = flow;
  // Only flows up to kCapture have a side to take an endpoint id from; any other flow leaves it
  // empty.
  if (flow <= proto::kCapture) e.endpoint_id = d.side(flow).endpoint_id;
  return e;
}

}  // namespace

// Depends only on device and flow: device 3, flow 1 gives
// "{0.0.1.00000000}.{00000003-0000-4000-8000-000000000001}". A device brought back under its old
// id therefore keeps its endpoint ids.
std::string SoundModel::endpoint_id(uint32_t device, uint8_t flow) {
  char id[64];
  std::snprintf(id, sizeof id, "{0.0.%u.00000000}.{%08x-0000-4000-8000-%012x}", unsigned{flow},
                device, unsigned{flow});
  return id;
}

// Also finds unplugged devices; find_mut is the variant that excludes them.
const SoundDevice* SoundModel::find(uint32_t device) const {
  for (const SoundDevice& d : devices_)
    if (d.id == device) return &d;
  return nullptr;
}

SoundDevice* SoundModel::find_mut(uint32_t device) {
  const SoundDevice* d = find(device);
  // Hands out a writable pointer only for a plugged-in device, so every write on an unplugged one
  // returns not-found.
  return d && !d->removed ? const_cast<SoundDevice*>(d) : nullptr;
}

size_t SoundModel::live_count() const {
  return static_cast<size_t>(std::count_if(devices_.begin(), devices_.end(),
                                           [](const SoundDevice& d) { return !d.removed; }));
}

// Matches only the name and which sides are present. The first match in devices_ wins.
SoundDevice* SoundModel::unplugged_like(const SoundDevice& d) {
  for (SoundDevice& old : devices_)
    if (old.removed && old.name == d.name && old.playback.present == d.playback.present &&
        old.recording.present == d.recording.present)
      return &old;
  return nullptr;
}

void SoundModel::refresh_bound(SoundDevice& d, uint8_t flow) {
  const SoundSide& s = d.side(flow);
  if (SoundControl* c = bound_control(d, flow, proto::kVolumeControl)) {
    size_t per = items_per_channel(*c);
    for (size_t i = 0; i < c->values.size(); ++i) {
      // Each channel owns `per` consecutive values, and control channels beyond the side's reuse
      // its last level. A stereo side with 6 values at per 1 maps them to channels 0,1,1,1,1,1.
      size_t channel = std::min(i / per, s.level_db.size() - 1);
      c->values[i] = proto::mixer_from_db(s.level_db[channel], s.min_db, s.max_db);
    }
  }
  if (SoundControl* c = bound_control(d, flow, proto::kMuteControl))
    std::fill(c->values.begin(), c->values.end(), s.muted ? 1 : 0);
}

// Control ids start at 1 and run on across every destination and source. A source id puts the
// source index plus one in the high 16 bits and the destination index in the low ones, so source 0
// of destination 2 is 0x10002. Only a destination's first volume and first mute control can be
// bound, and only when its side has that feature; source controls never are.
void SoundModel::number(SoundDevice& d) {
  uint32_t control_id = 1;
  for (size_t di = 0; di < d.destinations.size(); ++di) {
    SoundDestination& dst = d.destinations[di];
    dst.line.id = static_cast<uint32_t>(di);
    bool volume_bound = false, mute_bound = false;
    for (SoundControl& c : dst.line.controls) {
      c.id = control_id++;
      c.bound = 0;
      if (dst.side == proto::kNoSide) continue;
      const SoundSide& s = d.side(dst.side);
      if (c.kind == proto::kVolumeControl && s.has_volume && !volume_bound)
        c.bound = volume_bound = true;
      if (c.kind == proto::kMuteControl && s.has_mute && !mute_bound) c.bound = mute_bound = true;
    }
    for (size_t si = 0; si < dst.sources.size(); ++si) {
      dst.sources[si].id = static_cast<uint32_t>(((si + 1) << 16) | di);
      for (SoundControl& c : dst.sources[si].controls) {
        c.id = control_id++;
        c.bound = 0;
      }
    }
  }
  for (uint8_t flow : kFlows) {
    SoundSide& s = d.side(flow);
    // An absent side is reset whole, so no levels or roles sent with it survive.
    if (!s.present) {
      s = SoundSide{};
      continue;
    }
    s.endpoint_id = endpoint_id(d.id, flow);
    // Only an active side may hold roles. Roles claimed in any other state are dropped before add
    // hands out claims.
    if (s.state != proto::kStateActive) s.default_roles = 0;
    // Bound controls start from the side's levels, not from the values that came with the device.
    refresh_bound(d, flow);
  }
}

uint32_t SoundModel::add(SoundDevice d, std::vector<SoundEvent>& events) {
  d.removed = 0;
  SoundDevice* old = unplugged_like(d);
  d.id = old ? old->id : next_id_++;
  number(d);
  SoundDevice* added = nullptr;
  if (old) {
    // Plugged in again: the same endpoints, in the state the device brings.
    const uint32_t was[2] = {old->playback.state, old->recording.state};
    *old = std::move(d);
    added = old;
    for (uint8_t flow : kFlows) {
      const SoundSide& s = added->side(flow);
      if (!s.present || s.state == was[flow]) continue;
      SoundEvent e = event(proto::kStateChanged, *added, flow);
      e.state = s.state;
      events.push_back(e);
    }
  } else {
    devices_.push_back(std::move(d));
    // The pointer is taken after push_back because that can reallocate the vector.
    added = &devices_.back();
    for (uint8_t flow : kFlows)
      if (added->side(flow).present) events.push_back(event(proto::kEndpointAdded, *added, flow));
  }
  const uint32_t id = added->id;
  // The roles it claims move to it from their holders.
  for (uint8_t flow : kFlows) {
    uint8_t claimed = added->side(flow).default_roles;
    added->side(flow).default_roles = 0;
    if (claimed) set_default(id, flow, claimed, events);
    settle_defaults(flow, 0, events);
  }
  changed();
  return id;
}

bool SoundModel::remove(uint32_t device, std::vector<SoundEvent>& events) {
  SoundDevice* d = find_mut(device);
  if (!d) return false;
  // Roles are saved before clearing so settle_defaults can report each lost one, either moved to
  // another endpoint or left without any.
  std::array<uint8_t, 2> lost = {d->playback.default_roles, d->recording.default_roles};
  d->removed = 1;
  for (uint8_t flow : kFlows) {
    SoundSide& s = d->side(flow);
    if (!s.present) continue;
    s.default_roles = 0;
    // A side already not present needs no event.
    if (s.state == proto::kStateNotPresent) continue;
    s.state = proto::kStateNotPresent;
    SoundEvent e = event(proto::kStateChanged, *d, flow);
    e.state = s.state;
    events.push_back(e);
  }
  for (uint8_t flow : kFlows) settle_defaults(flow, lost[flow], events);
  // Runs after settle_defaults, so the removal's events precede any kEndpointRemoved of forgotten
  // devices.
  forget_oldest_removed(events);
  changed();
  return true;
}

// Windows forgets long-gone devices too; here the oldest go once too many are kept.
void SoundModel::forget_oldest_removed(std::vector<SoundEvent>& events) {
  size_t removed = devices_.size() - live_count();
  // Walks from the front, and a replugged device keeps its slot, so the oldest means the earliest
  // added. With 65 removed devices and a limit of 64, only the first removed device in the vector
  // goes, with a kEndpointRemoved for each present side.
  for (auto it = devices_.begin(); it != devices_.end() && removed > kMaxRemovedKept;) {
    if (!it->removed) {
      ++it;
      continue;
    }
    for (uint8_t flow : kFlows)
      if (it->side(flow).present) events.push_back(event(proto::kEndpointRemoved, *it, flow));
    // erase returns the following element, so none is skipped.
    it = devices_.erase(it);
    --removed;
  }
}

uint32_t SoundModel::rename(uint32_t device, const std::string& name,
                            std::vector<SoundEvent>& events) {
  SoundDevice* d = find_mut(device);
  if (!d) return kErrorNotFound;
  // A copy with the new name is checked first, so a rejected name leaves the device untouched. The
  // same name then succeeds with no event.
  proto::SoundDevice renamed = *d;
  renamed.name = name;
  if (!machine::check_sound_device(renamed).empty()) return kErrorInvalidParameter;
  if (d->name == name) return 0;
  d->name = name;
  for (uint8_t flow : kFlows)
    if (d->side(flow).present) events.push_back(event(proto::kNameChanged, *d, flow));
  changed();
  return 0;
}

// The first pass strips roles from every side that is not active, adding them to `lost`.
void SoundModel::settle_defaults(uint8_t flow, uint8_t lost, std::vector<SoundEvent>& events) {
  for (SoundDevice& d : devices_) {
    SoundSide& s = d.side(flow);
    if (s.state == proto::kStateActive) continue;
    lost |= s.default_roles;
    s.default_roles = 0;
  }
  for (uint8_t role : kRoles) {
    const uint8_t bit = static_cast<uint8_t>(1u << role);
    SoundDevice* first_active = nullptr;
    bool held = false;
    for (SoundDevice& d : devices_) {
      const SoundSide& s = d.side(flow);
      if (!s.present || s.state != proto::kStateActive) continue;
      if (!first_active) first_active = &d;
      held |= (s.default_roles & bit) != 0;
    }
    // A role held by an active side needs nothing. A role with nobody to take it is reported only
    // if it was lost; the event then carries no endpoint, which sound_words reads as "has no
    // default".
    if (held || (!first_active && !(lost & bit))) continue;
    SoundEvent e;
    e.kind = proto::kDefaultChanged;
    e.flow = flow;
    e.role = role;
    if (first_active) {
      // The first active endpoint takes the role over.
      first_active->side(flow).default_roles |= bit;
      // Rebuilt from the taker so device and endpoint id are filled, which means the role has to
      // be set again.
      e = event(proto::kDefaultChanged, *first_active, flow);
      e.role = role;
    }
    events.push_back(e);
  }
}

uint32_t SoundModel::set_level(uint32_t device, uint8_t flow, uint32_t channel, double level_db,
                               std::vector<SoundEvent>& events) {
  SoundDevice* d = find_mut(device);
  if (!d || !valid_flow(flow) || !d->side(flow).present) return kErrorNotFound;
  SoundSide& s = d->side(flow);
  if (!s.has_volume) return kErrorNotFound;
  // NaN is rejected because clamp cannot order it. Out-of-range levels are clamped instead, so -70
  // dB on a -60..0 side stores -60.
  if (std::isnan(level_db)) return kErrorInvalidParameter;
  if (channel != proto::kAllChannels && channel >= s.channels) return kErrorInvalidParameter;
  level_db = std::clamp(level_db, s.min_db, s.max_db);
  bool change = false;
  for (uint32_t c = 0; c < s.channels; ++c) {
    if (channel != proto::kAllChannels && c != channel) continue;
    // Stays false when every touched channel already held the clamped value, so a repeated write
    // reports nothing and leaves the generation as it was. Several channels still give one event.
    change |= s.level_db[c] != level_db;
    s.level_db[c] = level_db;
  }
  if (!change) return 0;
  refresh_bound(*d, flow);
  SoundEvent e = event(proto::kLevelChanged, *d, flow);
  // The event names the bound volume control, if any, so mixer listeners know which control moved.
  if (const SoundControl* c = bound_control(*d, flow, proto::kVolumeControl)) e.control = c->id;
  events.push_back(e);
  changed();
  return 0;
}

uint32_t SoundModel::set_mute(uint32_t device, uint8_t flow, bool muted,
                              std::vector<SoundEvent>& events) {
  SoundDevice* d = find_mut(device);
  if (!d || !valid_flow(flow) || !d->side(flow).present) return kErrorNotFound;
  SoundSide& s = d->side(flow);
  if (!s.has_mute) return kErrorNotFound;
  // Compared as booleans, since muted is stored as 0 or 1.
  if ((s.muted != 0) == muted) return 0;
  s.muted = muted ? 1 : 0;
  refresh_bound(*d, flow);
  SoundEvent e = event(proto::kMuteChanged, *d, flow);
  if (const SoundControl* c = bound_control(*d, flow, proto::kMuteControl)) e.control = c->id;
  events.push_back(e);
  changed();
  return 0;
}

uint32_t SoundModel::set_control(uint32_t device, uint32_t control, std::vector<int32_t> values,
                                 std::vector<SoundEvent>& events) {
  SoundDevice* d = find_mut(device);
  if (!d) return kErrorNotFound;
  const proto::ControlPlace place = proto::find_control(*d, control);
  if (!place.control) return kErrorNotFound;
  auto& c = const_cast<SoundControl&>(*place.control);
  const uint8_t side = place.side();
  if (values.size() != c.values.size()) return kErrorInvalidParameter;
  // Drivers hold a value to the control's bounds.
  for (int32_t& v : values)
    v = c.kind == proto::kVolumeControl ? std::clamp(v, 0, proto::kMixerVolumeMax) : (v != 0);
  // A control whose place has no side just stores its values.
  if (side == proto::kNoSide) {
    if (values == c.values) return 0;
    c.values = std::move(values);
    SoundEvent e = event(proto::kControlChanged, *d, proto::kNoSide);
    e.control = control;
    events.push_back(e);
    changed();
    return 0;
  }
  // Otherwise values reach the control only through the side: set_mute or set_level change the
  // side, and refresh_bound rewrites the bound controls. Their errors are not passed on.
  SoundSide& s = d->side(side);
  size_t before = events.size();
  if (c.kind == proto::kMuteControl) {
    // A mute control is decided by its first value alone.
    set_mute(device, side, values[0] != 0, events);
  } else {
    size_t per = items_per_channel(c);
    size_t line_channels = values.size() / per;
    for (uint32_t ch = 0; ch < s.channels; ++ch) {
      // Each side channel reads the first item of the matching control channel, and extra side
      // channels reuse the last. A one-channel control on a stereo side sets both channels from
      // values[0].
      size_t at = std::min<size_t>(ch, line_channels - 1) * per;
      set_level(device, side, ch, proto::db_from_mixer(values[at], s.min_db, s.max_db), events);
    }
    // One change of the control is one event, whatever the channels did.
    if (events.size() > before + 1) events.resize(before + 1);
  }
  return 0;
}

uint32_t SoundModel::set_default(uint32_t device, uint8_t flow, uint8_t roles,
                                 std::vector<SoundEvent>& events) {
  SoundDevice* d = find_mut(device);
  // `roles` is a mask of role bits. Each requested role not yet held is cleared from that flow on
  // every device, unplugged ones too, then set here. Each moved role gives its own event and
  // generation step.
  if (!d || !valid_flow(flow) || !d->side(flow).present) return kErrorNotFound;
  if (roles & ~proto::kAllRoles) return kErrorInvalidParameter;
  // Only an active side can become default; any other state gives kErrorDeviceNotConnected.
  if (d->side(flow).state != proto::kStateActive) return kErrorDeviceNotConnected;
  for (uint8_t role : kRoles) {
    const uint8_t bit = static_cast<uint8_t>(1u << role);
    if (!(roles & bit) || (d->side(flow).default_roles & bit)) continue;
    for (SoundDevice& other : devices_)
      other.side(flow).default_roles &= static_cast<uint8_t>(~bit);
    d->side(flow).default_roles |= bit;
    SoundEvent e = event(proto::kDefaultChanged, *d, flow);
    e.role = role;
    events.push_back(e);
    changed();
  }
  return 0;
}

uint32_t SoundModel::set_state(uint32_t device, uint8_t flow, uint32_t state,
                               std::vector<SoundEvent>& events) {
  SoundDevice* d = find_mut(device);
  if (!d || !valid_flow(flow) || !d->side(flow).present) return kErrorNotFound;
  // Accepts any of the four states. Leaving active makes settle_defaults pass the side's roles on,
  // and a side becoming active takes any roles nobody holds.
  if (!valid_state(state)) return kErrorInvalidParameter;
  if (d->side(flow).state == state) return 0;
  d->side(flow).state = state;
  SoundEvent e = event(proto::kStateChanged, *d, flow);
  e.state = state;
  events.push_back(e);
  settle_defaults(flow, 0, events);
  changed();
  return 0;
}

}  // namespace vz::station
