// What the sound area asks of a backend that mirrors real devices: whether a device is
// one of its own, and writing a side's level and mute, or making it the default, on the
// real device. The backend plugs, pulls and changes its devices through SoundArea's
// mirror_* functions.
#pragma once

#include <cstdint>
#include <functional>

namespace vz::station {

class SoundBackend {
 public:
  // Runs on the station's loop with 0 or the Windows error the write ended with.
  using WriteDone = std::function<void(uint32_t error)>;

  virtual ~SoundBackend() = default;
  virtual bool owns(uint32_t device) const = 0;
  // Writes what the model holds now for the side's level and mute.
  virtual void write_side(uint32_t device, uint8_t flow, WriteDone done) = 0;
  // Makes the side the default of its direction.
  virtual void write_default(uint32_t device, uint8_t flow, WriteDone done) = 0;
};

}  // namespace vz::station
