// Volume, mute and range of the selected endpoint of a direction, through the
// controls the last topology walk found. A capture endpoint is read and set on
// channel 0 whatever channel is asked for.
#include "library_state.h"

using namespace vz::epv;

namespace {

UINT ChannelOf(int flow, int channel) {
  return FlowIndex(flow) == 0 ? static_cast<UINT>(channel) : 0;
}

}  // namespace

// A level that cannot be read is reported as not valid: 0.0 dB would read as full scale.
extern "C" float WINAPI epvGetVolume(int flow, int channel, int* valid) {
  Direction& d = DirectionOf(flow);
  if (valid) *valid = 0;
  float level = 0.0f;
  if (!d.volume || FAILED(d.volume->GetLevel(ChannelOf(flow, channel), &level))) return 0.0f;
  if (valid) *valid = 1;
  return level;
}

extern "C" int WINAPI epvSetVolume(int flow, float levelDb, int channel) {
  Direction& d = DirectionOf(flow);
  if (!d.volume) return 0;
  d.volume->SetLevel(ChannelOf(flow, channel), levelDb, nullptr);
  return 1;
}

extern "C" BOOL WINAPI epvGetMute(int flow) {
  Direction& d = DirectionOf(flow);
  BOOL muted = FALSE;
  if (!d.mute || FAILED(d.mute->GetMute(&muted))) return FALSE;
  return muted;
}

extern "C" void WINAPI epvSetMute(int flow, BOOL mute) {
  Direction& d = DirectionOf(flow);
  if (d.mute) d.mute->SetMute(mute, nullptr);
}

extern "C" void WINAPI epvGetVolRange(int flow, float* minDb, float* maxDb, float* stepDb) {
  float range[3] = {0.0f, 0.0f, 0.0f};
  Direction& d = DirectionOf(flow);
  if (d.volume && FAILED(d.volume->GetLevelRange(0, &range[0], &range[1], &range[2])))
    range[0] = range[1] = range[2] = 0.0f;
  if (minDb) *minDb = range[0];
  if (maxDb) *maxDb = range[1];
  if (stepDb) *stepDb = range[2];
}
