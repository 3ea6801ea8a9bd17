// The wave and mixer services as a machine without sound devices answers them, for the
// tests that drive the panel's handlers without any sound devices.
#include "mmsystem.h"

extern "C" {

UINT waveOutGetNumDevs(void) {
  return 0;
}
UINT waveInGetNumDevs(void) {
  return 0;
}
MMRESULT waveOutGetDevCapsA(UINT_PTR, LPWAVEOUTCAPSA, UINT) {
  return MMSYSERR_BADDEVICEID;
}
MMRESULT waveInGetDevCapsA(UINT_PTR, LPWAVEINCAPSA, UINT) {
  return MMSYSERR_BADDEVICEID;
}
MMRESULT mixerGetID(HMIXEROBJ, UINT*, DWORD) {
  return MMSYSERR_NODRIVER;
}
MMRESULT mixerOpen(LPHMIXER, UINT, DWORD_PTR, DWORD_PTR, DWORD) {
  return MMSYSERR_BADDEVICEID;
}
MMRESULT mixerClose(HMIXER) {
  return MMSYSERR_INVALHANDLE;
}
MMRESULT mixerGetDevCapsA(UINT_PTR, LPMIXERCAPSA, UINT) {
  return MMSYSERR_BADDEVICEID;
}
MMRESULT mixerGetLineInfoA(HMIXEROBJ, LPMIXERLINEA, DWORD) {
  return MMSYSERR_INVALHANDLE;
}
MMRESULT mixerGetLineControlsA(HMIXEROBJ, LPMIXERLINECONTROLSA, DWORD) {
  return MMSYSERR_INVALHANDLE;
}
MMRESULT mixerGetControlDetailsA(HMIXEROBJ, LPMIXERCONTROLDETAILS, DWORD) {
  return MMSYSERR_INVALHANDLE;
}
MMRESULT mixerSetControlDetails(HMIXEROBJ, LPMIXERCONTROLDETAILS, DWORD) {
  return MMSYSERR_INVALHANDLE;
}

}  // extern "C"
