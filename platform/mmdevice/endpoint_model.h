// The endpoint view of the station's audio model, as this process reads and changes
// it: every endpoint with what its topology holds, the defaults, and the volume
// levels and mutes. Each call is one station request made on the calling thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mmdeviceapi.h"

namespace vz::mmdevice {

// One side (playback or recording) of one audio device: an endpoint.
struct EndpointKey {
  uint32_t device = 0;  // the station's number for the audio device
  EDataFlow flow = eRender;
  bool operator==(const EndpointKey&) const = default;
  auto operator<=>(const EndpointKey&) const = default;
};

struct EndpointInfo {
  EndpointKey key;
  std::u16string id;           // the endpoint's identifier string
  std::u16string friendly;     // "Speakers (USB Audio Device)"
  std::u16string description;  // "Speakers", "Microphone"
  std::u16string adapter;      // the device's name, "USB Audio Device"
  DWORD state = DEVICE_STATE_ACTIVE;
  bool has_volume = false;
  bool has_mute = false;
  UINT channels = 0;
  float min_db = 0, max_db = 0, step_db = 0;
  bool name_fail = false;  // its property store cannot be opened
};

// The station's endpoints in device order, both directions.
HRESULT list_endpoints(std::vector<EndpointInfo>& out);
// The default endpoint of a direction for a role; E_NOTFOUND when it has none.
HRESULT default_endpoint(EDataFlow flow, ERole role, EndpointInfo& out);

// Levels in dB per channel, and mutes. A null context travels as GUID_NULL.
HRESULT get_level(const EndpointKey& key, UINT channel, float& db);
// channel -1 sets every channel to levels[0]; otherwise levels holds one level per
// channel from `channel` on.
HRESULT set_levels(const EndpointKey& key, int channel, const std::vector<float>& levels,
                   LPCGUID context);
HRESULT get_mute(const EndpointKey& key, BOOL& mute);
HRESULT set_mute(const EndpointKey& key, BOOL mute, LPCGUID context);

}  // namespace vz::mmdevice
