// The audio model: every sound device once, with the current level and mute of each
// side, the values of its mixer controls and the default endpoints. Both views read
// it and write it; each write returns the changes it made, which the sound area
// passes on to the listeners of both views.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/sound.h"

namespace vz::station {

class SoundModel {
 public:
  // Unplugged devices kept beyond this many are forgotten, the oldest first.
  static constexpr size_t kMaxRemovedKept = 64;

  // Takes a checked device (machine::check_sound_device), numbers it, its lines and
  // its controls, and gives it the defaults it claims or that nobody holds. An
  // unplugged device of the same name and sides comes back under its id. Returns the id.
  uint32_t add(proto::SoundDevice device, std::vector<proto::SoundEvent>& events);
  // Unplugs a device: it stays with its endpoints not present. False when there is
  // no such device plugged in.
  bool remove(uint32_t device, std::vector<proto::SoundEvent>& events);
  uint32_t rename(uint32_t device, const std::string& name, std::vector<proto::SoundEvent>& events);
  // Devices plugged in now.
  size_t live_count() const;

  const std::vector<proto::SoundDevice>& devices() const { return devices_; }
  const proto::SoundDevice* find(uint32_t device) const;
  uint64_t generation() const { return generation_; }

  // Windows error codes: 0, or why nothing changed. A write that changes nothing
  // still succeeds and reports no event.
  uint32_t set_level(uint32_t device, uint8_t flow, uint32_t channel, double level_db,
                     std::vector<proto::SoundEvent>& events);
  uint32_t set_mute(uint32_t device, uint8_t flow, bool muted,
                    std::vector<proto::SoundEvent>& events);
  uint32_t set_control(uint32_t device, uint32_t control, std::vector<int32_t> values,
                       std::vector<proto::SoundEvent>& events);
  uint32_t set_default(uint32_t device, uint8_t flow, uint8_t roles,
                       std::vector<proto::SoundEvent>& events);
  uint32_t set_state(uint32_t device, uint8_t flow, uint32_t state,
                     std::vector<proto::SoundEvent>& events);

  // The endpoint id of a side, as the station names it.
  static std::string endpoint_id(uint32_t device, uint8_t flow);

 private:
  // A device plugged in now; null for an unknown or unplugged one.
  proto::SoundDevice* find_mut(uint32_t device);
  // An unplugged device that `d` brings back: the same name and the same sides.
  proto::SoundDevice* unplugged_like(const proto::SoundDevice& d);
  // Numbers a device's lines and controls and names its endpoints, as `add` takes it.
  static void number(proto::SoundDevice& d);
  void forget_oldest_removed(std::vector<proto::SoundEvent>& events);
  // The bound controls show the side's values again.
  static void refresh_bound(proto::SoundDevice& d, uint8_t flow);
  // Every role of the direction that nobody active holds goes to the first active
  // endpoint; a default that is no longer active gives its roles up first. A role
  // in `lost` (or given up) that nobody can take is reported with no endpoint.
  void settle_defaults(uint8_t flow, uint8_t lost, std::vector<proto::SoundEvent>& events);
  void changed() { ++generation_; }

  std::vector<proto::SoundDevice> devices_;
  uint32_t next_id_ = 1;
  uint64_t generation_ = 1;
};

}  // namespace vz::station
