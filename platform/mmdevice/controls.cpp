/*
 * Volume and mute controls of one endpoint. Requested levels are first settled into the endpoint's
 * range and steps here. Every read and write then goes through the endpoint model's station calls,
 * addressed by the endpoint's device and flow, so nothing but the range and channel count is
 * cached in the object.
 */
#include "mmdevice/controls.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vz::mmdevice {

float VolumeLevel::settle(float db) const {
  // A NaN level becomes the minimum. Example with min -60, max 0 and step 1.5: a request of -10.2
  // gives round(49.8 / 1.5) = round(33.2) = 33 steps, so -60 + 49.5 = -10.5; the min keeps a
  // rounded-up last step from passing max.
  if (std::isnan(db)) db = info_.min_db;
  db = std::clamp(db, info_.min_db, info_.max_db);
  if (info_.step_db > 0) {
    float steps = std::round((db - info_.min_db) / info_.step_db);
    db = std::min(info_.min_db + steps * info_.step_db, info_.max_db);
  }
  return db;
}

HRESULT VolumeLevel::GetChannelCount(UINT* channels) {
  if (!channels) return E_POINTER;
  *channels = info_.channels;
  return S_OK;
}

HRESULT VolumeLevel::GetLevelRange(UINT channel, float* minLevelDb, float* maxLevelDb,
                                   float* steppingDb) {
  if (!minLevelDb || !maxLevelDb || !steppingDb) return E_POINTER;
  if (channel >= info_.channels) return E_INVALIDARG;
  *minLevelDb = info_.min_db;
  *maxLevelDb = info_.max_db;
  *steppingDb = info_.step_db;
  return S_OK;
}

HRESULT VolumeLevel::GetLevel(UINT channel, float* levelDb) {
  if (!levelDb) return E_POINTER;
  if (channel >= info_.channels) return E_INVALIDARG;
  return get_level(info_.key, channel, *levelDb);
}

HRESULT VolumeLevel::SetLevel(UINT channel, float levelDb, LPCGUID eventContext) {
  if (channel >= info_.channels) return E_INVALIDARG;
  return set_levels(info_.key, static_cast<int>(channel), {settle(levelDb)}, eventContext);
}

HRESULT VolumeLevel::SetLevelUniform(float levelDb, LPCGUID eventContext) {
  return set_levels(info_.key, -1, {settle(levelDb)}, eventContext);
}

HRESULT VolumeLevel::SetLevelAllChannels(float levelsDb[], ULONG channels, LPCGUID eventContext) {
  if (!levelsDb) return E_POINTER;
  if (channels != info_.channels) return E_INVALIDARG;
  std::vector<float> levels(levelsDb, levelsDb + channels);
  for (float& db : levels) db = settle(db);
  // The start channel is 0, so set_levels sends levels[i] to channel i, one request each.
  return set_levels(info_.key, 0, levels, eventContext);
}

HRESULT Mute::SetMute(BOOL mute, LPCGUID eventContext) {
  return set_mute(key_, mute ? TRUE : FALSE, eventContext);
}

HRESULT Mute::GetMute(BOOL* mute) {
  if (!mute) return E_POINTER;
  return get_mute(key_, *mute);
}

}  // namespace vz::mmdevice
