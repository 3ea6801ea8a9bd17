// Wave output and input devices: one per active side of a sound device, named after
// the device, or from Windows 6.0 on after its endpoint ("Speakers (USB Audio Device)"),
// cut to 31 characters of the ANSI code page. Only their counts and capabilities exist
// here.
#include <algorithm>
#include <cstring>

#include "mm/mm_model.h"

namespace vz::mm {
namespace {

constexpr WORD kManufacturer = 1;  // MM_MICROSOFT, as class drivers report
constexpr WORD kProduct = 0x68;
constexpr MMVERSION kDriverVersion = 0x0500;
constexpr DWORD kAllFormats = 0xFFF;  // every WAVE_FORMAT_* of mmsystem.h

UINT count(uint8_t flow) {
  proto::SoundModel model;
  if (!read_model(model)) return 0;
  return static_cast<UINT>(proto::wave_devices(model, flow).size());
}

// Fills the fields WAVEOUTCAPSA and WAVEINCAPSA share (WAVEINCAPSA is its prefix).
template <typename Caps>
MMRESULT caps_of(uint8_t flow, UINT_PTR id, Caps& caps) {
  proto::SoundModel model;
  if (!read_model(model)) return MMSYSERR_NODRIVER;
  const auto waves = proto::wave_devices(model, flow);
  if (id >= waves.size()) return MMSYSERR_BADDEVICEID;
  const proto::SoundDevice& d = *waves[id];
  if (d.caps_fail) return MMSYSERR_NODRIVER;
  caps = Caps{};
  caps.wMid = kManufacturer;
  caps.wPid = kProduct;
  caps.vDriverVersion = kDriverVersion;
  ansi_name(caps.szPname, sizeof caps.szPname, wave_name(d, flow));
  caps.dwFormats = kAllFormats;
  caps.wChannels = static_cast<WORD>(d.side(flow).channels);
  return MMSYSERR_NOERROR;
}

// Windows copies as much of the record as the caller's size holds.
template <typename Caps>
MMRESULT copy_out(MMRESULT r, const Caps& caps, void* out, UINT size) {
  if (r == MMSYSERR_NOERROR) std::memcpy(out, &caps, std::min<size_t>(size, sizeof caps));
  return r;
}

}  // namespace
}  // namespace vz::mm

using namespace vz;

extern "C" {

UINT waveOutGetNumDevs(void) {
  return mm::count(proto::kRender);
}

UINT waveInGetNumDevs(void) {
  return mm::count(proto::kCapture);
}

MMRESULT waveOutGetDevCapsA(UINT_PTR deviceId, LPWAVEOUTCAPSA caps, UINT size) {
  if (!caps) return MMSYSERR_INVALPARAM;
  WAVEOUTCAPSA c{};
  MMRESULT r = mm::caps_of(proto::kRender, deviceId, c);
  if (r == MMSYSERR_NOERROR) c.dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
  return mm::copy_out(r, c, caps, size);
}

MMRESULT waveInGetDevCapsA(UINT_PTR deviceId, LPWAVEINCAPSA caps, UINT size) {
  if (!caps) return MMSYSERR_INVALPARAM;
  WAVEINCAPSA c{};
  return mm::copy_out(mm::caps_of(proto::kCapture, deviceId, c), c, caps, size);
}

}  // extern "C"
