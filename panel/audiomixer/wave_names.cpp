// One numbering and naming of the playback and recording devices on both paths: the
// wave devices on the mixer path, the endpoint library's tables on the endpoint path.
#include <algorithm>
#include <cstring>

#include "Audiomixer.h"
#include "winnls.h"

namespace vz::panel {

namespace {

// A wave device's product name holds at most 31 characters and its terminator.
constexpr int kShortNameUnits = MAXPNAMELEN;

AnsiString ToAnsi(const char16_t* text, int units) {
  const int size = WideCharToMultiByte(CP_ACP, 0, text, units, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  AnsiString result(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, units, result.data(), size, nullptr, nullptr);
  return result;
}

// A wave device's product name; the empty string when its capabilities cannot be read.
template <typename Caps>
AnsiString ProductName(MMRESULT (*getCaps)(UINT_PTR, Caps*, UINT), int index) {
  Caps caps;
  std::memset(&caps, 0, sizeof caps);
  if (index < 0 || getCaps(static_cast<UINT_PTR>(index), &caps, sizeof caps) != MMSYSERR_NOERROR)
    return {};
  return AnsiString(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname));
}

}  // namespace

int TAudioMixer::WaveOutDevNum() {
  if (!FVistaMode) return static_cast<int>(waveOutGetNumDevs());
  if (!FReady || !epvGetDevListCnt) return 0;
  return std::clamp(epvGetDevListCnt(0), 0, epv::kEndpointListLength);
}

int TAudioMixer::WaveInDevNum() {
  if (!FVistaMode) return static_cast<int>(waveInGetNumDevs());
  if (!FReady || !epvGetDevListCnt) return 0;
  return std::clamp(epvGetDevListCnt(1), 0, epv::kEndpointListLength);
}

AnsiString TAudioMixer::WaveOutDevName(int index, bool shortName) {
  if (FVistaMode) return VistaDevName(0, index, shortName);
  return ProductName<WAVEOUTCAPSA>(waveOutGetDevCapsA, index);
}

AnsiString TAudioMixer::WaveInDevName(int index, bool shortName) {
  if (FVistaMode) return VistaDevName(1, index, shortName);
  return ProductName<WAVEINCAPSA>(waveInGetDevCapsA, index);
}

// An entry past the last listed endpoint is empty and gives the empty string.
AnsiString TAudioMixer::VistaDevName(int flow, int index, bool shortName) {
  const epv::EndpointEntry* list = ListOf(flow);
  if (!FReady || !list || index < 0 || index >= epv::kEndpointListLength) return {};
  const char16_t* name = list[index].name;
  const auto length =
      static_cast<int>(std::find(name, name + epv::kEndpointNameChars, u'\0') - name);
  return ToAnsi(name, std::min(length, shortName ? kShortNameUnits - 1 : length));
}

}  // namespace vz::panel
