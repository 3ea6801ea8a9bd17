/*
 * Implements the wave and mixer entry points with C linkage over one shared Machine and one Calls
 * record, both function-local statics, so tests and the component see the same objects. Every
 * entry point first bumps calls().total. Only one mixer counts as open at a time: mixerOpen stores
 * its index in calls().opened and returns kHandleBase plus that index, and each handle-based call
 * checks the handle through OpenMixer. Line info hands out ids that LineById decodes when controls
 * are listed, while control details are found by control id alone across the open mixer's lines
 * and counted per id in reads and writes.
 */
#include "fake_winmm.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vz::test::fakemm {

Machine& machine() {
  static Machine m;
  return m;
}

Calls& calls() {
  static Calls c;
  return c;
}

// Searches each destination's own controls before its sources, destination by destination, so with
// a duplicated id the first in that order wins; a bad mixer index throws from at() and a missing
// id throws out_of_range. It does not need mixer m to be open.
Control& control(int m, DWORD id) {
  for (Destination& d : machine().mixers.at(static_cast<size_t>(m)).destinations) {
    for (Control& c : d.controls)
      if (c.id == id) return c;
    for (Line& s : d.sources)
      for (Control& c : s.controls)
        if (c.id == id) return c;
  }
  throw std::out_of_range("no such control");
}

namespace {

constexpr UINT_PTR kHandleBase = 0x7000;

// Accepts only the exact handle of the mixer now open: with mixer 2 open, 0x7002 matches and
// 0x7001 gives nullptr. After mixerClose, opened is -1 and every handle fails.
Mixer* OpenMixer(HMIXEROBJ object) {
  const auto value = reinterpret_cast<UINT_PTR>(object);
  if (calls().opened < 0 || value != kHandleBase + static_cast<UINT_PTR>(calls().opened))
    return nullptr;
  return &machine().mixers[static_cast<size_t>(calls().opened)];
}

// Line ids: destination d is d << 16, its source s is (d << 16) | (s + 1).
Line* LineById(Mixer& mixer, DWORD id) {
  // Example: id 0x00010003 gives d = 1 and s = 3, the source at index 2 of destination 1; s = 0
  // names the destination itself. These match the ids mixerGetLineInfoA hands out.
  const DWORD d = id >> 16, s = id & 0xFFFF;
  if (d >= mixer.destinations.size()) return nullptr;
  Destination& destination = mixer.destinations[d];
  if (s == 0) return &destination;
  return s - 1 < destination.sources.size() ? &destination.sources[s - 1] : nullptr;
}

// Sets only the id, channel count, connection count, control count and name; every other field
// keeps what the caller put there.
void Fill(MIXERLINEA& record, const Line& line, DWORD id, DWORD connections) {
  record.dwLineID = id;
  record.cChannels = line.channels;
  record.cConnections = connections;
  record.cControls = static_cast<DWORD>(line.controls.size());
  std::strncpy(record.szName, line.name.c_str(), sizeof record.szName - 1);
}

// Same search order as control(), but limited to the given mixer and returning nullptr instead of
// throwing.
Control* ControlById(Mixer& mixer, DWORD id) {
  for (Destination& d : mixer.destinations) {
    for (Control& c : d.controls)
      if (c.id == id) return &c;
    for (Line& s : d.sources)
      for (Control& c : s.controls)
        if (c.id == id) return &c;
  }
  return nullptr;
}

// Serves both wave caps queries: a wrong struct size counts as a bad device id, an unreadable
// device as no driver, and after zeroing only the product name is filled.
template <typename Caps>
MMRESULT Caps_(const std::vector<WaveDevice>& devices, UINT_PTR index, Caps* caps, UINT size) {
  if (index >= devices.size() || size != sizeof(Caps)) return MMSYSERR_BADDEVICEID;
  if (!devices[index].capsReadable) return MMSYSERR_NODRIVER;
  std::memset(caps, 0, sizeof *caps);
  std::strncpy(caps->szPname, devices[index].name.c_str(), MAXPNAMELEN - 1);
  return MMSYSERR_NOERROR;
}

}  // namespace

}  // namespace vz::test::fakemm

using namespace vz::test::fakemm;

extern "C" {

UINT waveOutGetNumDevs(void) {
  ++calls().total;
  return static_cast<UINT>(machine().outs.size());
}
UINT waveInGetNumDevs(void) {
  ++calls().total;
  return static_cast<UINT>(machine().ins.size());
}
MMRESULT waveOutGetDevCapsA(UINT_PTR id, LPWAVEOUTCAPSA caps, UINT size) {
  ++calls().total;
  return Caps_(machine().outs, id, caps, size);
}
MMRESULT waveInGetDevCapsA(UINT_PTR id, LPWAVEINCAPSA caps, UINT size) {
  ++calls().total;
  return Caps_(machine().ins, id, caps, size);
}

UINT mixerGetNumDevs(void) {
  ++calls().total;
  return static_cast<UINT>(machine().mixers.size());
}

MMRESULT mixerGetDevCapsA(UINT_PTR id, LPMIXERCAPSA caps, UINT size) {
  ++calls().total;
  // As with the wave caps, a struct of the wrong size is reported as a bad device id, not as a bad
  // parameter.
  if (id >= machine().mixers.size() || size != sizeof(MIXERCAPSA)) return MMSYSERR_BADDEVICEID;
  if (!machine().mixers[id].capsReadable) return MMSYSERR_NODRIVER;
  std::memset(caps, 0, sizeof *caps);
  caps->cDestinations = static_cast<DWORD>(machine().mixers[id].destinations.size());
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetID(HMIXEROBJ object, UINT* id, DWORD flags) {
  ++calls().total;
  // The object is taken directly as a wave device index; any flags other than
  // MIXER_OBJECTF_WAVEOUT select the input devices. A device whose mixer is -1 fails and leaves
  // *id unwritten.
  const auto index = reinterpret_cast<UINT_PTR>(object);
  const auto& devices = flags == MIXER_OBJECTF_WAVEOUT ? machine().outs : machine().ins;
  if (index >= devices.size() || devices[index].mixer < 0) return MMSYSERR_NODRIVER;
  *id = static_cast<UINT>(devices[index].mixer);
  return MMSYSERR_NOERROR;
}

MMRESULT mixerOpen(LPHMIXER mixer, UINT id, DWORD_PTR callback, DWORD_PTR, DWORD flags) {
  ++calls().total;
  // Only window callbacks are accepted. A second open is not refused: it replaces opened, so the
  // handle from the earlier open stops working.
  if (id >= machine().mixers.size() || flags != CALLBACK_WINDOW) return MMSYSERR_BADDEVICEID;
  calls().opened = static_cast<int>(id);
  calls().callbackWindow = reinterpret_cast<HWND>(callback);
  ++calls().opens;
  *mixer = reinterpret_cast<HMIXER>(kHandleBase + id);
  return MMSYSERR_NOERROR;
}

MMRESULT mixerClose(HMIXER mixer) {
  ++calls().total;
  if (!OpenMixer(reinterpret_cast<HMIXEROBJ>(mixer))) return MMSYSERR_INVALHANDLE;
  // Resetting opened invalidates every handle; opens is not lowered, so it counts all opens ever
  // made.
  calls().opened = -1;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineInfoA(HMIXEROBJ object, LPMIXERLINEA line, DWORD flags) {
  ++calls().total;
  Mixer* mixer = OpenMixer(object);
  if (!mixer || !(flags & MIXER_OBJECTF_HANDLE) || line->cbStruct != sizeof(MIXERLINEA))
    return MMSYSERR_INVALHANDLE;
  const DWORD d = line->dwDestination;
  if (d >= mixer->destinations.size()) return MIXERR_INVALLINE;
  Destination& destination = mixer->destinations[d];
  // A destination query ignores dwSource and reports the source count as connections; any other
  // query type is handled as a source query, whose record has no connections.
  if ((flags & MIXER_GETLINEINFOF_QUERYMASK) == MIXER_GETLINEINFOF_DESTINATION) {
    if (!destination.readable) return MMSYSERR_ERROR;
    Fill(*line, destination, d << 16, static_cast<DWORD>(destination.sources.size()));
    return MMSYSERR_NOERROR;
  }
  const DWORD s = line->dwSource;
  if (s >= destination.sources.size() || !destination.sources[s].readable) return MIXERR_INVALLINE;
  Fill(*line, destination.sources[s], (d << 16) | (s + 1), 0);
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineControlsA(HMIXEROBJ object, LPMIXERLINECONTROLSA request, DWORD flags) {
  ++calls().total;
  Mixer* mixer = OpenMixer(object);
  if (!mixer || !(flags & MIXER_OBJECTF_HANDLE)) return MMSYSERR_INVALHANDLE;
  Line* line = LineById(*mixer, request->dwLineID);
  // The request must ask for exactly as many controls as the line has; asking for fewer or more
  // fails with MMSYSERR_INVALPARAM, as does an unreadable control list.
  if (!line || !line->controlsReadable || request->cbmxctrl != sizeof(MIXERCONTROLA) ||
      request->cControls != line->controls.size())
    return MMSYSERR_INVALPARAM;
  for (size_t i = 0; i < line->controls.size(); ++i) {
    MIXERCONTROLA& record = request->pamxctrl[i];
    std::memset(&record, 0, sizeof record);
    record.cbStruct = sizeof record;
    record.dwControlID = line->controls[i].id;
    record.dwControlType = line->controls[i].type;
    record.fdwControl = line->controls[i].flags;
    record.cMultipleItems = line->controls[i].items;
  }
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetControlDetailsA(HMIXEROBJ object, LPMIXERCONTROLDETAILS details, DWORD flags) {
  ++calls().total;
  Mixer* mixer = OpenMixer(object);
  if (!mixer || !(flags & MIXER_OBJECTF_HANDLE)) return MMSYSERR_INVALHANDLE;
  Control* control = ControlById(*mixer, details->dwControlID);
  if (!control) return MIXERR_INVALCONTROL;
  ++calls().reads[control->id];
  // Values are channels times items, with zero items counting as one: 2 channels of a 4-item
  // control give 8 LONGs. Positions past what the control holds read as 0.
  const size_t n = details->cChannels * std::max<DWORD>(details->cMultipleItems, 1);
  auto* out = static_cast<LONG*>(details->paDetails);
  for (size_t i = 0; i < n; ++i) out[i] = i < control->values.size() ? control->values[i] : 0;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerSetControlDetails(HMIXEROBJ object, LPMIXERCONTROLDETAILS details, DWORD flags) {
  ++calls().total;
  Mixer* mixer = OpenMixer(object);
  if (!mixer || !(flags & MIXER_OBJECTF_HANDLE)) return MMSYSERR_INVALHANDLE;
  Control* control = ControlById(*mixer, details->dwControlID);
  if (!control) return MIXERR_INVALCONTROL;
  ++calls().writes[control->id];
  const size_t n = details->cChannels * std::max<DWORD>(details->cMultipleItems, 1);
  const auto* in = static_cast<const LONG*>(details->paDetails);
  // The control's values become exactly the n LONGs written, so later reads return them and any
  // older values past n are dropped.
  control->values.assign(in, in + n);
  return MMSYSERR_NOERROR;
}

}  // extern "C"
