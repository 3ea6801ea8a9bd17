/*
 * Lists the machine's wave output and input devices by product name through winmm, then hands both
 * lists to ClientModel::machine_devices, which shapes them as the client lists them.
 */
#include "station_devices.h"

#include <cstring>

#include "client_model.h"
#include "mmsystem.h"

namespace vz::skypesim {

namespace {

// One loop serves either direction: count gives the number of devices and caps_of fills their
// caps; a device whose query fails is left out.
template <typename Caps>
std::vector<std::string> names(UINT (*count)(), MMRESULT (*caps_of)(UINT_PTR, Caps*, UINT)) {
  std::vector<std::string> out;
  const UINT n = count();
  for (UINT i = 0; i < n; ++i) {
    Caps caps{};
    // strnlen stops at the buffer's end when a name fills it without a terminating zero.
    if (caps_of(i, &caps, sizeof caps) == MMSYSERR_NOERROR)
      out.emplace_back(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname));
  }
  return out;
}

}  // namespace

std::vector<std::string> station_devices() {
  return ClientModel::machine_devices(names(waveOutGetNumDevs, waveOutGetDevCapsA),
                                      names(waveInGetNumDevs, waveInGetDevCapsA));
}

}  // namespace vz::skypesim
