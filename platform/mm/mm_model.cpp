/*
 * Holds the shared pieces under the mixer entry points: station calls on the thread's queue, the
 * mapping of station errors to MMRESULT, fitting UTF-8 names into ANSI fields, resolving a mixer
 * object to a device, and the table of open mixers. resolve reads the sound model on every call,
 * so ids and indexes are positions in the model as it is at that moment. Open-mixer handles
 * instead map through records that remember_mixer stores when mixerOpen succeeds and forget_mixer
 * drops in mixerClose. One mutex guards that table for all threads.
 */
#include "mm/mm_model.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "client/thread_queue.h"
#include "kernel/current_profile.h"
#include "winerror.h"
#include "winnls.h"

namespace vz::mm {

namespace {

// Keyed by the handle the station gave. The records are shared_ptr so a caller can keep using one
// after the lock is released, even if the mixer is closed meanwhile.
struct OpenMixers {
  std::mutex mu;
  std::map<uint32_t, std::shared_ptr<const proto::SoundDevice>> device_of;  // by station handle
};
OpenMixers& open_mixers() {
  // Never deleted, so the table stays usable however late in the process a call comes.
  static auto* m = new OpenMixers;
  return *m;
}

}  // namespace

template <typename Req>
uint32_t station_call(const Req& req, typename Req::Reply& rep) {
  // Each call goes through the calling thread's queue. A thread without one gets ERROR_NOT_READY,
  // which read_model reports as false and mm_error turns into MMSYSERR_ERROR.
  client::ThreadQueue* q = client::ThreadQueue::current();
  if (!q) return ERROR_NOT_READY;
  return q->call(req, rep);
}

// The template body lives only here, so these request and reply pairs are the only ones other
// files can use.
template uint32_t station_call(const proto::SoundList&, proto::SoundModel&);
template uint32_t station_call(const proto::SoundGet&, proto::SoundDevice&);
template uint32_t station_call(const proto::MixerSetValues&, proto::Empty&);
template uint32_t station_call(const proto::MixerOpen&, proto::MixerOpened&);
template uint32_t station_call(const proto::MixerClose&, proto::Empty&);

bool read_model(proto::SoundModel& model) {
  return station_call(proto::SoundList{}, model) == 0;
}

// Handle, window and access errors all become MMSYSERR_INVALHANDLE. Any code not listed becomes
// MMSYSERR_ERROR.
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

namespace {

// Two passes: the first measures the UTF-16 length, the second converts. A failed measurement
// gives an empty string.
std::u16string widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int length = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  std::u16string wide(static_cast<size_t>(std::max(n, 0)), u'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), n);
  return wide;
}

// The bytes of `units` UTF-16 units in the ANSI code page.
std::string to_ansi(const std::u16string& wide, size_t units) {
  if (units == 0) return {};
  const int count = static_cast<int>(units);
  const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), count, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(std::max(n, 0)), '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, wide.data(), count, out.data(), n, nullptr, nullptr);
  return out;
}

bool is_low_surrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

void ansi_name(char* field, size_t size, const std::string& utf8) {
  const std::u16string wide = widen(utf8);
  // A cut before the second half of a pair takes the first half too.
  auto whole = [&](size_t units) {
    // Example: with a 4-byte field the cut is at 3 units. If wide[3] is the second half of a pair,
    // the cut moves to 2 units.
    return units > 0 && units < wide.size() && is_low_surrogate(wide[units]) ? units - 1 : units;
  };
  // A page with two-byte characters may need more bytes than there are characters:
  // characters are dropped from the end until the text fits, never half of one.
  size_t units = whole(std::min(wide.size(), size - 1));
  std::string text = to_ansi(wide, units);
  while (units > 0 && text.size() > size - 1) {
    units = whole(units - 1);
    text = to_ansi(wide, units);
  }
  std::memcpy(field, text.data(), text.size());
  // At most size - 1 bytes are copied and the rest of the field is zeroed, so the text always ends
  // in a zero. This needs size to be at least 1.
  std::memset(field + text.size(), 0, size - text.size());
}

std::string wave_name(const proto::SoundDevice& d, uint8_t flow) {
  // Which wave names are used depends on the current profile's major version.
  return proto::wave_name(d, flow, proto::endpoint_wave_names(machine::current()->version.major));
}

MMRESULT resolve(HMIXEROBJ object, DWORD flags, Target& out) {
  // A failed read of the model means no device can be found, so the result is MMSYSERR_NODRIVER.
  if (!read_model(out.model)) return MMSYSERR_NODRIVER;
  const auto mixers = proto::mixer_devices(out.model);
  // The object's bits are read as a number: an index for the id kinds, a station handle for
  // HMIXER.
  const auto index = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object));
  uint32_t device = 0;
  switch (flags & 0xF0000000u) {
    case MIXER_OBJECTF_MIXER:
      if (index >= mixers.size()) return MMSYSERR_BADDEVICEID;
      device = mixers[index]->id;
      break;
    case MIXER_OBJECTF_HMIXER:
      // Only the device id is taken from the open-mixer record. The device itself comes from the
      // freshly read model below.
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
  // Every kind ends on the mixer device with that id in the current model. mixer_id is its
  // position among the mixer devices.
  int at = proto::index_in(mixers, device);
  if (at < 0) return MMSYSERR_NODRIVER;  // unplugged, or a wave device without a mixer
  out.device = mixers[static_cast<size_t>(at)];
  out.mixer_id = static_cast<UINT>(at);
  return MMSYSERR_NOERROR;
}

void remember_mixer(uint32_t handle, const proto::SoundDevice& device) {
  // A copy of the device as it was when opened. write_target sends writes through this record.
  auto record = std::make_shared<const proto::SoundDevice>(device);
  std::lock_guard lock(open_mixers().mu);
  open_mixers().device_of[handle] = std::move(record);
}

bool forget_mixer(uint32_t handle) {
  std::lock_guard lock(open_mixers().mu);
  // Returns false for an unknown handle, so a second close of the same handle fails.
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
