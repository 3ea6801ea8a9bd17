// The import library of "winmm.dll": a program that links it calls the machine's
// winmm.dll, found and bound at each function's first call the way the loader binds a
// Windows program's imports. Without the library, or one of its functions, a call
// answers as a machine without sound devices does.
#include "mmsystem.h"
#include "windows.h"

namespace {

template <typename F>
F bound(const char* name) {
  static HMODULE const winmm = LoadLibraryA("winmm.dll");
  return winmm ? reinterpret_cast<F>(GetProcAddress(winmm, name)) : nullptr;
}

}  // namespace

#define VZ_WINMM_IMPORT(ret, name, absent, params, args)    \
  extern "C" ret name params {                              \
    static const auto call = bound<decltype(&name)>(#name); \
    return call ? call args : absent;                       \
  }

VZ_WINMM_IMPORT(UINT, waveOutGetNumDevs, 0, (void), ())
VZ_WINMM_IMPORT(UINT, waveInGetNumDevs, 0, (void), ())
VZ_WINMM_IMPORT(MMRESULT, waveOutGetDevCapsA, MMSYSERR_BADDEVICEID,
                (UINT_PTR id, LPWAVEOUTCAPSA caps, UINT size), (id, caps, size))
VZ_WINMM_IMPORT(MMRESULT, waveInGetDevCapsA, MMSYSERR_BADDEVICEID,
                (UINT_PTR id, LPWAVEINCAPSA caps, UINT size), (id, caps, size))
VZ_WINMM_IMPORT(MMRESULT, mixerGetID, MMSYSERR_NODRIVER, (HMIXEROBJ obj, UINT* id, DWORD flags),
                (obj, id, flags))
VZ_WINMM_IMPORT(MMRESULT, mixerOpen, MMSYSERR_BADDEVICEID,
                (LPHMIXER mixer, UINT id, DWORD_PTR callback, DWORD_PTR instance, DWORD flags),
                (mixer, id, callback, instance, flags))
VZ_WINMM_IMPORT(MMRESULT, mixerClose, MMSYSERR_INVALHANDLE, (HMIXER mixer), (mixer))
VZ_WINMM_IMPORT(MMRESULT, mixerGetDevCapsA, MMSYSERR_BADDEVICEID,
                (UINT_PTR id, LPMIXERCAPSA caps, UINT size), (id, caps, size))
VZ_WINMM_IMPORT(MMRESULT, mixerGetLineInfoA, MMSYSERR_INVALHANDLE,
                (HMIXEROBJ obj, LPMIXERLINEA line, DWORD flags), (obj, line, flags))
VZ_WINMM_IMPORT(MMRESULT, mixerGetLineControlsA, MMSYSERR_INVALHANDLE,
                (HMIXEROBJ obj, LPMIXERLINECONTROLSA controls, DWORD flags), (obj, controls, flags))
VZ_WINMM_IMPORT(MMRESULT, mixerGetControlDetailsA, MMSYSERR_INVALHANDLE,
                (HMIXEROBJ obj, LPMIXERCONTROLDETAILS details, DWORD flags), (obj, details, flags))
VZ_WINMM_IMPORT(MMRESULT, mixerSetControlDetails, MMSYSERR_INVALHANDLE,
                (HMIXEROBJ obj, LPMIXERCONTROLDETAILS details, DWORD flags), (obj, details, flags))
