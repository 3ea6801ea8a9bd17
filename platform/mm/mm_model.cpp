#include "mm/mm_model.h"

#include <cstring>
#include <map>
#include <mutex>

#include "client/thread_queue.h"
#include "winerror.h"

namespace vz::mm {

namespace {

struct OpenMixers {
  std::mutex mu;
  std::map<uint32_t, std::shared_ptr<const proto::SoundDevice>> device_of;  // by station handle
};
OpenMixers& open_mixers() {
  static auto* m = new OpenMixers;
  return *m;
}

}  // namespace

template <typename Req>
uint32_t station_call(const Req& req, typename Req::Reply& rep) {
  client::ThreadQueue* q = client::ThreadQueue::current();
  if (!q) return ERROR_NOT_READY;
  return q->call(req, rep);
}

template uint32_t station_call(const proto::SoundList&, proto::SoundModel&);
template uint32_t station_call(const proto::SoundGet&, proto::SoundDevice&);
template uint32_t station_call(const proto::MixerSetValues&, proto::Empty&);
template uint32_t station_call(const proto::MixerOpen&, proto::MixerOpened&);
template uint32_t station_call(const proto::MixerClose&, proto::Empty&);

bool read_model(proto::SoundModel& model) {
  return station_call(proto::SoundList{}, model) == 0;
}

MMRESULT mm_error(uint32_t station_error) {
  switch (station_error) {
    case 0:
      return MMSYSERR_NOERROR;
    case ERROR_NOT_FOUND:
      return MMSYSERR_NODRIVER;
    case ERROR_INVALID_PARAMETER:
      return MMSYSERR_INVALPARAM;
    case ERROR_INVALID_HANDLE:
    case ERROR_INVALID_WINDOW_HANDLE:
    case ERROR_ACCESS_DENIED:
      return MMSYSERR_INVALHANDLE;
    case ERROR_NOT_ENOUGH_MEMORY:
      return MMSYSERR_NOMEM;
    default:
      return MMSYSERR_ERROR;
  }
}

void copy_name(char* field, size_t size, const std::string& text) {
  size_t n = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, size - n);
}

MMRESULT resolve(HMIXEROBJ object, DWORD flags, Target& out) {
  if (!read_model(out.model)) return MMSYSERR_NODRIVER;
  const auto mixers = proto::mixer_devices(out.model);
  const auto index = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object));
  uint32_t device = 0;
  switch (flags & 0xF0000000u) {
    case MIXER_OBJECTF_MIXER:
      if (index >= mixers.size()) return MMSYSERR_BADDEVICEID;
      device = mixers[index]->id;
      break;
    case MIXER_OBJECTF_HMIXER:
      if (!mixer_device(static_cast<uint32_t>(index), device)) return MMSYSERR_INVALHANDLE;
      break;
    case MIXER_OBJECTF_WAVEOUT:
    case MIXER_OBJECTF_WAVEIN: {
      uint8_t flow =
          (flags & 0xF0000000u) == MIXER_OBJECTF_WAVEOUT ? proto::kRender : proto::kCapture;
      const auto waves = proto::wave_devices(out.model, flow);
      if (index >= waves.size()) return MMSYSERR_BADDEVICEID;
      device = waves[index]->id;
      break;
    }
    case MIXER_OBJECTF_HWAVEOUT:
    case MIXER_OBJECTF_HWAVEIN:
      return MMSYSERR_INVALHANDLE;  // no wave device is ever opened here
    default:
      return MMSYSERR_INVALFLAG;
  }
  int at = proto::index_in(mixers, device);
  if (at < 0) return MMSYSERR_NODRIVER;  // unplugged, or a wave device without a mixer
  out.device = mixers[static_cast<size_t>(at)];
  out.mixer_id = static_cast<UINT>(at);
  return MMSYSERR_NOERROR;
}

void remember_mixer(uint32_t handle, const proto::SoundDevice& device) {
  auto record = std::make_shared<const proto::SoundDevice>(device);
  std::lock_guard lock(open_mixers().mu);
  open_mixers().device_of[handle] = std::move(record);
}

bool forget_mixer(uint32_t handle) {
  std::lock_guard lock(open_mixers().mu);
  return open_mixers().device_of.erase(handle) != 0;
}

bool mixer_device(uint32_t handle, uint32_t& device) {
  auto record = mixer_record(handle);
  if (!record) return false;
  device = record->id;
  return true;
}

std::shared_ptr<const proto::SoundDevice> mixer_record(uint32_t handle) {
  std::lock_guard lock(open_mixers().mu);
  auto it = open_mixers().device_of.find(handle);
  return it == open_mixers().device_of.end() ? nullptr : it->second;
}

}  // namespace vz::mm
