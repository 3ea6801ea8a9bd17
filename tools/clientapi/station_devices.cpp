/*
 * Lists the wave output and input devices by product name, converting each from the ANSI code page
 * to UTF-8. One template reads either list through the count and caps functions passed to it.
 */
#include "station_devices.h"

#include <cstring>
#include <string>

#include "mmsystem.h"
#include "winnls.h"

namespace vz::clientapi {

namespace {

// A product name in the ANSI code page as the client holds it: UTF-8.
std::string utf8_of(const char* ansi, size_t size) {
  if (size == 0) return {};
  const int length = static_cast<int>(size);
  // The first call only measures how many UTF-16 units are needed; the second fills them.
  const int units = MultiByteToWideChar(CP_ACP, 0, ansi, length, nullptr, 0);
  // When a conversion step fails, the ANSI bytes are returned unchanged rather than dropping the
  // name.
  if (units <= 0) return std::string(ansi, size);
  std::u16string wide(static_cast<size_t>(units), u'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi, length, wide.data(), units);
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string(ansi, size);
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, out.data(), bytes, nullptr, nullptr);
  return out;
}

template <typename Caps>
std::vector<std::string> names(UINT (*count)(), MMRESULT (*caps_of)(UINT_PTR, Caps*, UINT)) {
  std::vector<std::string> out;
  const UINT n = count();
  for (UINT i = 0; i < n; ++i) {
    Caps caps{};
    // A device whose caps cannot be read is skipped, so a list position can differ from its device
    // number; strnlen stops at the end of szPname when it holds no NUL.
    if (caps_of(i, &caps, sizeof caps) == MMSYSERR_NOERROR)
      out.push_back(utf8_of(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname)));
  }
  return out;
}

}  // namespace

WaveDevices station_wave_devices() {
  // Outputs first, then inputs, matching the member order of WaveDevices.
  return {names(waveOutGetNumDevs, waveOutGetDevCapsA), names(waveInGetNumDevs, waveInGetDevCapsA)};
}

}  // namespace vz::clientapi
