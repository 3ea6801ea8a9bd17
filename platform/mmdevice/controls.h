// The controls a subunit activates: the per-channel decibel volume level and the mute.
// Each read and change is a station request, so every process sees the one model.
#pragma once

#include "mmdevice/com_object.h"
#include "mmdevice/endpoint_model.h"

namespace vz::mmdevice {

enum class ControlKind : uint8_t { kVolume = 0, kMute = 1 };

class VolumeLevel : public ComObject<IAudioVolumeLevel> {
 public:
  explicit VolumeLevel(const EndpointInfo& info) : info_(info) {}
  HRESULT STDMETHODCALLTYPE GetChannelCount(UINT* channels) override;
  HRESULT STDMETHODCALLTYPE GetLevelRange(UINT channel, float* minLevelDb, float* maxLevelDb,
                                          float* steppingDb) override;
  HRESULT STDMETHODCALLTYPE GetLevel(UINT channel, float* levelDb) override;
  HRESULT STDMETHODCALLTYPE SetLevel(UINT channel, float levelDb, LPCGUID eventContext) override;
  HRESULT STDMETHODCALLTYPE SetLevelUniform(float levelDb, LPCGUID eventContext) override;
  HRESULT STDMETHODCALLTYPE SetLevelAllChannels(float levelsDb[], ULONG channels,
                                                LPCGUID eventContext) override;

 private:
  // A level brought into the range and onto the nearest step, as the driver takes it.
  float settle(float db) const;

  EndpointInfo info_;
};

class Mute : public ComObject<IAudioMute> {
 public:
  explicit Mute(const EndpointKey& key) : key_(key) {}
  HRESULT STDMETHODCALLTYPE SetMute(BOOL mute, LPCGUID eventContext) override;
  HRESULT STDMETHODCALLTYPE GetMute(BOOL* mute) override;

 private:
  EndpointKey key_;
};

}  // namespace vz::mmdevice
