#include "station_devices.h"

#include <cstring>

#include "mmsystem.h"

namespace vz::clientapi {

namespace {

template <typename Caps>
std::vector<std::string> names(UINT (*count)(), MMRESULT (*caps_of)(UINT_PTR, Caps*, UINT)) {
  std::vector<std::string> out;
  const UINT n = count();
  for (UINT i = 0; i < n; ++i) {
    Caps caps{};
    if (caps_of(i, &caps, sizeof caps) == MMSYSERR_NOERROR)
      out.emplace_back(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname));
  }
  return out;
}

}  // namespace

WaveDevices station_wave_devices() {
  return {names(waveOutGetNumDevs, waveOutGetDevCapsA), names(waveInGetNumDevs, waveInGetDevCapsA)};
}

}  // namespace vz::clientapi
