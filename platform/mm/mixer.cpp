// Mixers: one per sound device with mixer lines. Opening one with CALLBACK_WINDOW
// makes the station post MM_MIXM_CONTROL_CHANGE to the window for every change of a
// control, whichever view or process made it.
#include <algorithm>
#include <cstring>

#include "client/process_state.h"
#include "mm/mm_model.h"
#include "winuser.h"

using namespace vz;

extern "C" {

UINT mixerGetNumDevs(void) {
  proto::SoundModel model;
  if (!mm::read_model(model)) return 0;
  return static_cast<UINT>(proto::mixer_devices(model).size());
}

MMRESULT mixerGetDevCapsA(UINT_PTR mixerId, LPMIXERCAPSA caps, UINT size) {
  if (!caps) return MMSYSERR_INVALPARAM;
  // A mixer id or an open mixer's handle: handles are numbered far above any id.
  DWORD flags = mixerId >= proto::kFirstMixerHandle ? MIXER_OBJECTF_HMIXER : MIXER_OBJECTF_MIXER;
  mm::Target t;
  if (MMRESULT r = mm::resolve(reinterpret_cast<HMIXEROBJ>(mixerId), flags, t)) return r;
  if (t.device->mixer_caps_fail) return MMSYSERR_NODRIVER;  // a device whose mixer fails
  MIXERCAPSA c{};
  c.wMid = 1;
  c.wPid = 0x68;
  c.vDriverVersion = 0x0500;
  mm::ansi_name(c.szPname, sizeof c.szPname, proto::product_name(*t.device));
  c.cDestinations = static_cast<DWORD>(t.device->destinations.size());
  std::memcpy(caps, &c, std::min<size_t>(size, sizeof c));
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetID(HMIXEROBJ object, UINT* mixerId, DWORD flags) {
  if (!mixerId) return MMSYSERR_INVALPARAM;
  mm::Target t;
  if (MMRESULT r = mm::resolve(object, flags, t)) return r;
  *mixerId = t.mixer_id;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerOpen(LPHMIXER mixer, UINT mixerId, DWORD_PTR callback, DWORD_PTR, DWORD flags) {
  if (!mixer) return MMSYSERR_INVALPARAM;
  *mixer = nullptr;
  DWORD kind = flags & CALLBACK_TYPEMASK;
  if (kind != CALLBACK_NULL && kind != CALLBACK_WINDOW) return MMSYSERR_INVALFLAG;
  HWND window = kind == CALLBACK_WINDOW ? reinterpret_cast<HWND>(callback) : nullptr;
  if (window && !IsWindow(window)) return MMSYSERR_INVALPARAM;
  mm::Target t;
  DWORD object = flags & ~CALLBACK_TYPEMASK & 0xF0000000u;
  if (MMRESULT r =
          mm::resolve(reinterpret_cast<HMIXEROBJ>(static_cast<uintptr_t>(mixerId)), object, t))
    return r;
  proto::MixerOpened opened;
  uint32_t err =
      mm::station_call(proto::MixerOpen{t.device->id, client::handle_value(window)}, opened);
  if (err) return mm::mm_error(err);
  mm::remember_mixer(opened.handle, *t.device);
  *mixer = reinterpret_cast<HMIXER>(static_cast<uintptr_t>(opened.handle));
  return MMSYSERR_NOERROR;
}

MMRESULT mixerClose(HMIXER mixer) {
  auto handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mixer));
  if (!mm::forget_mixer(handle)) return MMSYSERR_INVALHANDLE;
  proto::Empty e;
  mm::station_call(proto::MixerClose{handle}, e);
  return MMSYSERR_NOERROR;
}

}  // extern "C"
