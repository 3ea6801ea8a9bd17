// The mixer path: wave device names, the handset's pair on one mixer, the mixer's tree,
// and volume and mute through the controls' own values on the 0..65535 scale.
#include "mixer_path.h"

#include <array>
#include <cstring>
#include <vector>

#include "mixer_tree.h"

namespace vz::panel {

namespace {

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

int TMixerPath::DeviceCount(int flow) {
  return static_cast<int>(flow == 0 ? waveOutGetNumDevs() : waveInGetNumDevs());
}

// A product name is at most 31 characters: the short name is the same.
AnsiString TMixerPath::DeviceName(int flow, int index, bool) {
  return flow == 0 ? ProductName<WAVEOUTCAPSA>(waveOutGetDevCapsA, index)
                   : ProductName<WAVEINCAPSA>(waveInGetDevCapsA, index);
}

namespace {

int MixerIdOf(UINT device, DWORD kind) {
  UINT id = 0;
  if (mixerGetID(reinterpret_cast<HMIXEROBJ>(static_cast<UINT_PTR>(device)), &id, kind) !=
      MMSYSERR_NOERROR)
    return -1;
  return static_cast<int>(id);
}

}  // namespace

// Every playback device whose name holds outName is paired with the first recording
// device on the same mixer whose name holds inName; the last such pair is the one
// kept. Only that pair's mixer is opened: opening the earlier ones would only close
// them again.
bool TMixerPath::SelectPair(const AnsiString& outName, const AnsiString& inName,
                            AnsiString& foundOut, AnsiString& foundIn, bool) {
  const int n = DeviceCount(0);
  const int m = DeviceCount(1);
  std::vector<AnsiString> inNames(static_cast<size_t>(m));
  std::vector<int> inMixers(static_cast<size_t>(m), -2);  // -2: not asked yet
  for (int j = 0; j < m; ++j) inNames[j] = DeviceName(1, j, false);
  int pairMixer = -1;
  bool paired = false;
  for (int i = 0; i < n; ++i) {
    AnsiString outDevice = DeviceName(0, i, false);
    if (outDevice.find(outName) == AnsiString::npos) continue;
    const int outMixer = MixerIdOf(static_cast<UINT>(i), MIXER_OBJECTF_WAVEOUT);
    for (int j = 0; j < m; ++j) {
      if (inNames[j].find(inName) == AnsiString::npos) continue;
      if (inMixers[j] == -2) inMixers[j] = MixerIdOf(static_cast<UINT>(j), MIXER_OBJECTF_WAVEIN);
      if (inMixers[j] != outMixer) continue;
      pairMixer = outMixer;
      paired = true;
      foundOut = outDevice;
      foundIn = inNames[j];
      break;
    }
  }
  if (paired) Open(pairMixer);
  return FActive;
}

void TMixerPath::Open(int mixerId) {
  Close();
  if (mixerId < 0) return;
  HMIXER mixer = nullptr;
  if (mixerOpen(&mixer, static_cast<UINT>(mixerId), reinterpret_cast<DWORD_PTR>(FNotify), 0,
                CALLBACK_WINDOW) != MMSYSERR_NOERROR)
    return;
  FMixer = mixer;
  FActive = true;
  MIXERCAPSA caps;
  std::memset(&caps, 0, sizeof caps);
  // Without capabilities there is nothing to read: the tree stays empty and the mixer
  // is refused below.
  if (mixerGetDevCapsA(static_cast<UINT_PTR>(mixerId), &caps, sizeof caps) != MMSYSERR_NOERROR)
    caps.cDestinations = 0;
  FDestinations = new TMixerDestinations(FOwner, FMixer, caps.cDestinations);
  // A device without both a playback and a recording destination is not accepted.
  if (FDestinations->Count() < 2) Close();
}

void TMixerPath::Close() {
  if (FActive) {
    if (FMixer) mixerClose(FMixer);
    FMixer = nullptr;
    FActive = false;
  }
  forms::FreeAndNil(FDestinations);
}

namespace {

bool Holds(const TMixerControls& controls, uint32_t controlId) {
  for (int i = 0; i < controls.Count(); ++i)
    if (controls.Items(i).dwControlID == controlId) return true;
  return false;
}

}  // namespace

std::optional<std::pair<int, int>> TMixerPath::FindControl(uint32_t controlId) const {
  if (!FDestinations) return std::nullopt;
  for (int d = 0; d < FDestinations->Count(); ++d) {
    const TMixerDestination& destination = FDestinations->Items(d);
    if (Holds(destination.Controls(), controlId)) return std::pair{d, -1};
    const TMixerConnections& connections = destination.Connections();
    for (int c = 0; c < connections.Count(); ++c) {
      if (Holds(connections.Items(c).Controls(), controlId)) return std::pair{d, c};
    }
  }
  return std::nullopt;
}

namespace {

// The value buffer of one details request: 31 entries. A control whose channels
// times items would not fit is not read or written.
constexpr DWORD kValueEntries = 31;
using Values = std::array<LONG, kValueEntries>;

bool Has(const MIXERCONTROLA& control, DWORD flag) {
  return (control.fdwControl & flag) != 0;
}
bool IsVolumeOrMute(const MIXERCONTROLA& control) {
  return (control.dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME ||
          control.dwControlType == MIXERCONTROL_CONTROLTYPE_MUTE) &&
         !Has(control, MIXERCONTROL_CONTROLF_MULTIPLE);
}
bool IsSelector(const MIXERCONTROLA& control) {
  return control.dwControlType == MIXERCONTROL_CONTROLTYPE_MIXER ||
         control.dwControlType == MIXERCONTROL_CONTROLTYPE_MUX;
}

// One details request on the open mixer.
class Details {
 public:
  Details(HMIXER mixer, const MIXERCONTROLA& control, DWORD channels, DWORD items) : FMixer(mixer) {
    std::memset(&FRequest, 0, sizeof FRequest);
    FRequest.cbStruct = sizeof FRequest;
    FRequest.dwControlID = control.dwControlID;
    FRequest.cChannels = channels;
    FRequest.cMultipleItems = items;
    FRequest.cbDetails = sizeof(LONG);
    FRequest.paDetails = FValues.data();
    FFits = static_cast<unsigned long long>(channels) * (items == 0 ? 1 : items) <= kValueEntries;
  }
  bool Read() {
    return FFits && mixerGetControlDetailsA(
                        Object(), &FRequest,
                        MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR;
  }
  void Write() {
    if (FFits)
      mixerSetControlDetails(Object(), &FRequest,
                             MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE);
  }
  LONG& operator[](size_t i) { return FValues[i]; }
  DWORD Items() const { return FRequest.cMultipleItems; }

 private:
  HMIXEROBJ Object() const { return reinterpret_cast<HMIXEROBJ>(FMixer); }

  HMIXER FMixer;
  MIXERCONTROLDETAILS FRequest;
  Values FValues{};
  bool FFits;
};

// A volume or mute control is read with one channel when uniform, else the line's.
DWORD ChannelsOf(const MIXERCONTROLA& control, const MIXERLINEA& line) {
  return Has(control, MIXERCONTROL_CONTROLF_UNIFORM) ? 1 : line.cChannels;
}

// A mixer or mux control of the destination, read with the destination's channels
// and its own items; only one that has an item `conn` is of use.
Details SelectorDetails(HMIXER mixer, const MIXERCONTROLA& control, const MIXERLINEA& destination) {
  const DWORD items = Has(control, MIXERCONTROL_CONTROLF_MULTIPLE) ? control.cMultipleItems : 0;
  return Details(mixer, control, destination.cChannels, items);
}

struct LineRef {
  const MIXERLINEA* line = nullptr;
  const TMixerControls* controls = nullptr;
  const TMixerDestination* destination = nullptr;
};

// The destination itself (conn < 0) or its readable source line number conn.
bool FindLine(const TMixerDestinations* tree, int dest, int conn, LineRef& ref) {
  if (!tree || dest < 0 || dest >= tree->Count()) return false;
  ref.destination = &tree->Items(dest);
  if (conn < 0) {
    ref.line = &ref.destination->Line();
    ref.controls = &ref.destination->Controls();
    return true;
  }
  const TMixerConnections& connections = ref.destination->Connections();
  if (conn >= connections.Count()) return false;
  ref.line = &connections.Items(conn).Line();
  ref.controls = &connections.Items(conn).Controls();
  return true;
}

}  // namespace

std::optional<TLineLevels> TMixerPath::Levels(int dest, int conn) {
  LineRef ref;
  if (!FindLine(FDestinations, dest, conn, ref)) return std::nullopt;
  int left = -1, right = -1, mute = -1;
  for (int i = 0; i < ref.controls->Count(); ++i) {
    const MIXERCONTROLA& control = ref.controls->Items(i);
    if (!IsVolumeOrMute(control)) continue;
    const bool isVolume = control.dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME;
    // A control whose value would be dropped is not asked for.
    if (isVolume ? left != -1 : mute != -1) continue;
    const DWORD channels = ChannelsOf(control, *ref.line);
    Details details(FMixer, control, channels, 0);
    if (!details.Read()) continue;
    const bool disabled = Has(control, MIXERCONTROL_CONTROLF_DISABLED);
    if (isVolume) {
      if (disabled) continue;
      left = details[0];
      if (channels > 1) right = details[1];
    } else if (!disabled) {
      mute = details[0] != 0 ? 1 : 0;
    }
  }
  // A source line without a mute of its own: whether the destination's mixer or mux
  // selects it.
  if (mute == -1 && conn >= 0) {
    const TMixerControls& destinationControls = ref.destination->Controls();
    for (int i = 0; i < destinationControls.Count() && mute == -1; ++i) {
      const MIXERCONTROLA& control = destinationControls.Items(i);
      if (!IsSelector(control)) continue;
      Details details = SelectorDetails(FMixer, control, ref.destination->Line());
      if (static_cast<DWORD>(conn) < details.Items() && details.Read()) mute = details[conn];
    }
  }
  auto given = [](int value) { return value == -1 ? std::nullopt : std::optional<int>(value); };
  return TLineLevels{given(left), given(right), given(mute)};
}

bool TMixerPath::SetLevels(int dest, int conn, const TLineLevels& levels) {
  const int left = levels.Left.value_or(-1);
  const int right = levels.Right.value_or(-1);
  const int mute = levels.Mute.value_or(-1);
  LineRef ref;
  if (!FindLine(FDestinations, dest, conn, ref)) return false;
  bool volumeDone = left == -1;
  bool muteDone = mute == -1;
  for (int i = 0; i < ref.controls->Count() && !(volumeDone && muteDone); ++i) {
    const MIXERCONTROLA& control = ref.controls->Items(i);
    if (!IsVolumeOrMute(control)) continue;
    const bool isVolume = control.dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME;
    if (isVolume ? volumeDone : muteDone) continue;
    Details details(FMixer, control, ChannelsOf(control, *ref.line), 0);
    if (isVolume) {
      details[0] = left;
      details[1] = right == -1 ? left : right;
      volumeDone = true;
    } else {
      details[0] = details[1] = mute;
      muteDone = true;
    }
    details.Write();
  }
  if (!muteDone && conn != -1) {
    const TMixerControls& destinationControls = ref.destination->Controls();
    for (int i = 0; i < destinationControls.Count(); ++i) {
      const MIXERCONTROLA& control = destinationControls.Items(i);
      if (!IsSelector(control)) continue;
      Details details = SelectorDetails(FMixer, control, ref.destination->Line());
      // Only a read value is written back: a failed read leaves the selection alone.
      if (static_cast<DWORD>(conn) < details.Items() && details.Read()) {
        if (control.dwControlType == MIXERCONTROL_CONTROLTYPE_MUX)
          for (DWORD item = 0; item < details.Items(); ++item) details[item] = 0;
        details[conn] = mute;
        details.Write();
      }
      break;
    }
  }
  return true;
}

}  // namespace vz::panel
