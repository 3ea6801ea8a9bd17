// Volume and mute of the selected lines on one 0..65535 scale: the mixer path passes
// the controls' own values through, the endpoint path maps decibels.
#include <array>
#include <cstring>

#include "Audiomixer.h"
#include "db_scale.h"
#include "mixer_tree.h"

namespace vz::panel {

namespace {

// The value buffer of one details request: 31 entries. A control whose channels
// times items would not fit is not read or written.
constexpr DWORD kValueEntries = 31;
using Values = std::array<LONG, kValueEntries>;

bool Has(const MIXERCONTROLA& control, DWORD flag) {
  return (control.fdwControl & flag) != 0;
}
// Controls flagged MULTIPLE are excluded because their values are requested here with zero items
// and one value per channel.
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
  // No request is sent until Read or Write is called; the constructor only prepares the record and
  // decides whether the values fit.
  Details(HMIXER mixer, const MIXERCONTROLA& control, DWORD channels, DWORD items) : FMixer(mixer) {
    std::memset(&FRequest, 0, sizeof FRequest);
    FRequest.cbStruct = sizeof FRequest;
    FRequest.dwControlID = control.dwControlID;
    FRequest.cChannels = channels;
    FRequest.cMultipleItems = items;
    FRequest.cbDetails = sizeof(LONG);
    // paDetails points into this object's own FValues, so a Details must stay where it was built;
    // SelectorDetails returns a prvalue, which C++17 constructs directly in the caller's variable.
    FRequest.paDetails = FValues.data();
    // Zero items counts as one. For example, 2 channels and 0 items need 2 entries and fit, while
    // 2 channels and 16 items need 32 and are never sent. The widening cast keeps the product from
    // wrapping around.
    FFits = static_cast<unsigned long long>(channels) * (items == 0 ? 1 : items) <= kValueEntries;
  }
  // When Read fails, FValues keeps its zero initialisation or whatever the caller stored.
  bool Read() {
    return FFits && mixerGetControlDetailsA(
                        Object(), &FRequest,
                        MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR;
  }
  // The service's result is not checked, so callers cannot tell whether a write took effect.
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
  // For example, a non-uniform control on a stereo line is read with 2 channels, giving values at
  // [0] and [1].
  return Has(control, MIXERCONTROL_CONTROLF_UNIFORM) ? 1 : line.cChannels;
}

// A mixer or mux control of the destination, read with the destination's channels
// and its own items; only one that has an item `conn` is of use.
Details SelectorDetails(HMIXER mixer, const MIXERCONTROLA& control, const MIXERLINEA& destination) {
  // Without the MULTIPLE flag, items is 0, so Items() is 0 and the callers' conn < Items() test
  // skips that control.
  const DWORD items = Has(control, MIXERCONTROL_CONTROLF_MULTIPLE) ? control.cMultipleItems : 0;
  return Details(mixer, control, destination.cChannels, items);
}

// The pointers refer into the tree and stay valid only while FDestinations is not rebuilt or
// freed.
struct LineRef {
  const MIXERLINEA* line = nullptr;
  const TMixerControls* controls = nullptr;
  const TMixerDestination* destination = nullptr;
};

// The destination itself (conn < 0) or its readable source line number conn.
bool FindLine(const TMixerDestinations* tree, int dest, int conn, LineRef& ref) {
  // A null tree, meaning no mixer is open, gives false just as an out-of-range index does.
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

bool TAudioMixer::GetVolume(int dest, int conn, int& left, int& right, int& mute, bool& noVolume,
                            bool& noMute) {
  return FVistaMode ? VistaGetVolume(dest, conn, left, right, mute, noVolume, noMute)
                    : NorGetVolume(dest, conn, left, right, mute, noVolume, noMute);
}

bool TAudioMixer::SetVolume(int dest, int conn, int left, int right, int mute) {
  return FVistaMode ? VistaSetVolume(dest, conn, left, right, mute)
                    : NorSetVolume(dest, conn, left, right, mute);
}

// -1 marks a value that was not found. The first enabled volume control that can be read supplies
// the levels, and the first readable mute supplies the mute state.
bool TAudioMixer::NorGetVolume(int dest, int conn, int& left, int& right, int& mute, bool& noVolume,
                               bool& noMute) {
  LineRef ref;
  if (!FindLine(FDestinations, dest, conn, ref)) return false;
  left = right = mute = -1;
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
      noVolume = disabled;
      if (disabled) continue;
      left = details[0];
      // A one-channel read leaves right at -1, so a uniform or mono control reports only left.
      if (channels > 1) right = details[1];
    } else {
      noMute = disabled;
      if (!disabled) mute = details[0] != 0 ? 1 : 0;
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
      // The selector's raw value for item conn is used as mute, and the loop stops at the first
      // selector that gives one.
      if (static_cast<DWORD>(conn) < details.Items() && details.Read()) mute = details[conn];
    }
  }
  // These final assignments replace the flags set inside the loop. For example, a disabled volume
  // control leaves left at -1 and therefore reports noVolume as true.
  noVolume = left == -1;
  noMute = mute == -1;
  return true;
}

// -1 for left or mute leaves that setting alone. Only the first volume control and the first mute
// control are written, nothing is read back, and the result is true whenever the line exists.
bool TAudioMixer::NorSetVolume(int dest, int conn, int left, int right, int mute) {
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
      // For example, left 30000 with right -1 writes 30000 to both channels. A one-channel request
      // sends only [0].
      details[1] = right == -1 ? left : right;
      volumeDone = true;
    } else {
      details[0] = details[1] = mute;
      muteDone = true;
    }
    details.Write();
  }
  // This runs only when a mute value was given and the line has no mute control of its own.
  if (!muteDone && conn != -1) {
    const TMixerControls& destinationControls = ref.destination->Controls();
    for (int i = 0; i < destinationControls.Count(); ++i) {
      const MIXERCONTROLA& control = destinationControls.Items(i);
      if (!IsSelector(control)) continue;
      Details details = SelectorDetails(FMixer, control, ref.destination->Line());
      // Only a read value is written back: a failed read leaves the selection alone.
      if (static_cast<DWORD>(conn) < details.Items() && details.Read()) {
        // A mux selects one item at a time, so every item is cleared before conn is set; a mixer
        // keeps its other items' states.
        if (control.dwControlType == MIXERCONTROL_CONTROLTYPE_MUX)
          for (DWORD item = 0; item < details.Items(); ++item) details[item] = 0;
        details[conn] = mute;
        details.Write();
      }
      // Only the first selector found is tried, whether or not it was written.
      break;
    }
  }
  return true;
}

bool TAudioMixer::VistaGetVolume(int dest, int, int& left, int& right, int& mute, bool& noVolume,
                                 bool& noMute) {
  // Any dest other than 0 means capture, and conn is ignored.
  const int flow = dest == 0 ? 0 : 1;
  left = right = -1;
  if (epvGetVolume) {
    int valid = 0;
    float level = epvGetVolume(flow, 0, &valid);
    if (valid) left = DbToInt(flow, level);
    if (flow == 0) {
      valid = 0;
      level = epvGetVolume(0, 1, &valid);
      if (valid) right = DbToInt(0, level);
    }
  }
  // If only one channel was valid, the other takes its value. For example, left 40000 with right
  // invalid gives 40000 on both.
  if (left < 0 && right < 0) {
    noVolume = true;
  } else {
    noVolume = false;
    if (left < 0) left = right;
    if (right < 0) right = left;
  }
  const epv::EndpointEntry* list = ListOf(flow);
  const int selected = flow == 0 ? FRenderIndex : FCaptureIndex;
  // Mute is reported only when the selected endpoint index lies inside the list and that entry has
  // a mute.
  if (epvGetMute && list && selected >= 0 && selected < epv::kEndpointListLength &&
      list[selected].hasMute) {
    mute = epvGetMute(flow) ? 1 : 0;
    noMute = false;
  } else {
    noMute = true;
  }
  return true;
}

bool TAudioMixer::VistaSetVolume(int dest, int, int left, int right, int mute) {
  const int flow = dest == 0 ? 0 : 1;
  if (epvSetVolume) {
    epvSetVolume(flow, IntToDb(flow, left), 0);
    // Capture writes only channel 0. Playback writes channel 1 as well, taking left's value when
    // right is -1. The result is always true.
    if (flow == 0) epvSetVolume(0, IntToDb(0, right == -1 ? left : right), 1);
  }
  if (epvSetMute) epvSetMute(flow, mute);
  return true;
}

int TAudioMixer::DbToInt(int flow, float level) const {
  const int f = flow == 0 ? 0 : 1;
  // The flow picks one of the two dB ranges: index 0 for playback, 1 for capture.
  return DbToIntInRange(FMinDb[f], FMaxDb[f], level);
}

float TAudioMixer::IntToDb(int flow, int value) const {
  const int f = flow == 0 ? 0 : 1;
  return IntToDbInRange(FMinDb[f], FMaxDb[f], value);
}

}  // namespace vz::panel
