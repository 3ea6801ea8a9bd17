// The endpoint library's walk of an endpoint's device topology, for tests and
// benchmarks: from the endpoint's connector across into the adapter, then along the
// first neighbour of each part (incoming for playback, outgoing for recording),
// taking the first volume level and the first mute met.
#pragma once

#include "devicetopology.h"
#include "mmdeviceapi.h"

namespace vz::test {

struct WalkResult {
  IAudioVolumeLevel* volume = nullptr;  // owned by the caller; null when none was found
  IAudioMute* mute = nullptr;
  IPart* volume_part = nullptr;
  IPart* mute_part = nullptr;
  int parts_seen = 0;
  void release();
};

// False when the endpoint's topology or its first connection cannot be had.
bool walk_topology(IMMDevice* device, EDataFlow flow, WalkResult& out);

}  // namespace vz::test
