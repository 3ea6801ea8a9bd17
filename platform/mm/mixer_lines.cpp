// A mixer's lines, their controls and the controls' values. Lines and controls are
// described by the model; values are read from the station on every call, so a
// change made anywhere shows at once.
#include <algorithm>
#include <cstring>
#include <memory>

#include "mm/mm_model.h"
#include "protocol/sound_places.h"
#include "protocol/sound_scale.h"

namespace vz::mm {
namespace {

using proto::SoundControl;
using proto::SoundDestination;
using proto::SoundDevice;
using proto::SoundLine;

// Records of 32-bit programs say 24 bytes where ours hold a 64-bit pointer.
constexpr DWORD kPointerRecord32 = 24;

// Fills a line record for mixerGetLineInfoA from a place found by find_line. Indexes come from the
// place, counts and names from the line, and Target names the wave device on the destination's
// side. A line on a side-less destination is always ACTIVE; the rest follow proto::side_active for
// their destination's side.
void fill_line(const Target& t, const proto::LinePlace& at, MIXERLINEA& out) {
  const SoundLine& l = *at.line;
  const SoundDevice& d = *t.device;
  out.dwDestination = at.dest_index;
  // Only a source has a source index; a destination reports 0.
  out.dwSource = at.source ? at.source_index : 0;
  out.dwLineID = l.id;
  uint8_t side = at.destination->side;
  bool active = side == proto::kNoSide || proto::side_active(d, side);
  out.fdwLine = (active ? MIXERLINE_LINEF_ACTIVE : MIXERLINE_LINEF_DISCONNECTED) |
                (at.source ? MIXERLINE_LINEF_SOURCE : 0);
  out.dwUser = 0;
  out.dwComponentType = l.component_type;
  out.cChannels = l.channels;
  // Only a destination reports connections, one per source. A source reports 0.
  out.cConnections = at.source ? 0 : static_cast<DWORD>(at.destination->sources.size());
  out.cControls = static_cast<DWORD>(l.controls.size());
  ansi_name(out.szShortName, sizeof out.szShortName, l.short_name);
  ansi_name(out.szName, sizeof out.szName, l.name);
  // Cleared so a side-less destination reports type 0 and an empty name instead of the caller's
  // leftover bytes.
  out.Target = {};
  if (side != proto::kNoSide) {
    out.Target.dwType =
        side == proto::kRender ? MIXERLINE_TARGETTYPE_WAVEOUT : MIXERLINE_TARGETTYPE_WAVEIN;
    // The device's position among that side's wave devices in the current model. When the device
    // is not among them (index_in gives a negative), 0xFFFFFFFF is reported.
    int wave = proto::index_in(proto::wave_devices(t.model, side), d.id);
    out.Target.dwDeviceID = wave < 0 ? 0xFFFFFFFFu : static_cast<DWORD>(wave);
    out.Target.wMid = 1;
    out.Target.wPid = 0x68;
    out.Target.vDriverVersion = 0x0500;
    ansi_name(out.Target.szPname, sizeof out.Target.szPname, wave_name(d, side));
  }
}

// Any kind other than volume, mute or mixer is reported as a mux.
DWORD control_type(const SoundControl& c) {
  switch (c.kind) {
    case proto::kVolumeControl:
      return MIXERCONTROL_CONTROLTYPE_VOLUME;
    case proto::kMuteControl:
      return MIXERCONTROL_CONTROLTYPE_MUTE;
    case proto::kMixerControl:
      return MIXERCONTROL_CONTROLTYPE_MIXER;
    default:
      return MIXERCONTROL_CONTROLTYPE_MUX;
  }
}

void fill_control(const SoundDevice& d, const proto::LinePlace& at, const SoundControl& c,
                  MIXERCONTROLA& out) {
  // Cleared first, so every field not set below stays zero.
  out = MIXERCONTROLA{};
  out.cbStruct = sizeof out;
  out.dwControlID = c.id;
  out.dwControlType = control_type(c);
  out.fdwControl = (c.uniform ? MIXERCONTROL_CONTROLF_UNIFORM : 0) |
                   (c.multiple ? MIXERCONTROL_CONTROLF_MULTIPLE : 0) |
                   (c.disabled ? MIXERCONTROL_CONTROLF_DISABLED : 0);
  out.cMultipleItems = c.multiple ? c.items : 0;
  static const char* const kNames[] = {"Volume", "Mute", "Mixer", "Mux"};
  // c.kind indexes kNames directly. Example: line short name "Wave" with a volume control gives
  // "Wave Volume" and the short name "Volume".
  std::string name = std::string(at.line->short_name) + " " + kNames[c.kind];
  ansi_name(out.szShortName, sizeof out.szShortName, kNames[c.kind]);
  ansi_name(out.szName, sizeof out.szName, name);
  out.Bounds.dwMinimum = 0;
  // A volume runs from 0 to kMixerVolumeMax; every other kind runs from 0 to 1.
  out.Bounds.dwMaximum = c.kind == proto::kVolumeControl ? proto::kMixerVolumeMax : 1;
  out.Metrics.cSteps = c.kind == proto::kVolumeControl ? proto::kMixerVolumeMax : 0;
  uint8_t side = at.destination->side;
  if (c.bound && c.kind == proto::kVolumeControl && side != proto::kNoSide) {
    // A volume that shows a side steps as the side does.
    const proto::SoundSide& s = d.side(side);
    // Example: the playback defaults -127..0 dB in 0.5 dB steps give 254 steps, and the recording
    // defaults 0..24 in 1.5 give 16. The max keeps at least one step when the range is narrower
    // than a step.
    out.Metrics.cSteps = static_cast<DWORD>(std::max(1.0, (s.max_db - s.min_db) / s.step_db));
  }
}

// Checks a details record against the control; the entries per channel on success.
MMRESULT check_details(const MIXERCONTROLDETAILS* md, const SoundControl& c, const SoundLine& l,
                       size_t& per_channel) {
  // Accepts the native record size or the 32-bit one and nothing else. Each entry is written as a
  // LONG, so an entry must hold at least a DWORD.
  if (md->cbStruct != sizeof *md && md->cbStruct != kPointerRecord32) return MMSYSERR_INVALPARAM;
  if (!md->paDetails || md->cbDetails < sizeof(DWORD)) return MMSYSERR_INVALPARAM;
  // A uniform control is read or written as one channel or as all of the line's; each
  // channel then holds its one value.
  if (md->cChannels != 1 && md->cChannels != l.channels) return MMSYSERR_INVALPARAM;
  // A multiple-item control must give exactly its item count; any other control must give 0.
  if (c.multiple ? md->cMultipleItems != c.items : md->cMultipleItems != 0)
    return MMSYSERR_INVALPARAM;
  // Callers index entries as ch * per_channel + i.
  per_channel = proto::items_per_channel(c);
  return MMSYSERR_NOERROR;
}

// Steps by the caller's cbDetails rather than by sizeof(LONG), so larger entry records still line
// up. Only the first LONG of each entry is read or written.
LONG* entry(const MIXERCONTROLDETAILS* md, size_t i) {
  return reinterpret_cast<LONG*>(static_cast<char*>(md->paDetails) + i * md->cbDetails);
}

// Only values: list texts and custom data are not kept.
MMRESULT check_query(const MIXERCONTROLDETAILS* md, DWORD flags) {
  if (!md) return MMSYSERR_INVALPARAM;
  // Only plain value queries pass; list-text and other query kinds get MMSYSERR_NOTSUPPORTED. A
  // null record is rejected before anything reads it.
  if ((flags & MIXER_GETCONTROLDETAILSF_QUERYMASK) != MIXER_GETCONTROLDETAILSF_VALUE)
    return MMSYSERR_NOTSUPPORTED;
  return MMSYSERR_NOERROR;
}

// A details request checked against the control it names in device d; per_channel
// is the number of entries per channel.
MMRESULT check_control(const SoundDevice& d, const MIXERCONTROLDETAILS* md, proto::ControlPlace& at,
                       size_t& per_channel) {
  // The id is looked up across the whole device, so the line comes from the id alone. An unknown
  // id fails before the record is checked.
  at = proto::find_control(d, md->dwControlID);
  if (!at.control) return MIXERR_INVALCONTROL;
  return check_details(md, *at.control, *at.line.line, per_channel);
}

// The device a write goes to. Through an open mixer it is the record kept when the
// mixer was opened, so the write is the only request (the station checks the
// handle and that the device still has its mixer); otherwise the model as it is now.
MMRESULT write_target(HMIXEROBJ object, DWORD flags, std::shared_ptr<const SoundDevice>& device,
                      uint32_t& mixer) {
  // Only the object-kind bits decide. For a handle no model is read, and a handle forgotten by
  // mixerClose fails with MMSYSERR_INVALHANDLE. On every other path mixer stays 0.
  if ((flags & 0xF0000000u) == MIXER_OBJECTF_HMIXER) {
    mixer = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object));
    device = mixer_record(mixer);
    return device ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
  }
  Target t;
  if (MMRESULT r = resolve(object, flags & 0xF0000000u, t)) return r;
  // Copied into a fresh shared record so both paths hand back the same kind of pointer.
  device = std::make_shared<const SoundDevice>(*t.device);
  return MMSYSERR_NOERROR;
}

}  // namespace
}  // namespace vz::mm

using namespace vz;

extern "C" {

MMRESULT mixerGetLineInfoA(HMIXEROBJ object, LPMIXERLINEA line, DWORD flags) {
  // This record must be at least the native size; no 32-bit size is accepted here.
  if (!line || line->cbStruct < sizeof(MIXERLINEA)) return MMSYSERR_INVALPARAM;
  mm::Target t;
  if (MMRESULT r = mm::resolve(object, flags & 0xF0000000u, t)) return r;
  const proto::SoundDevice& d = *t.device;
  proto::LinePlace at;
  switch (flags & MIXER_GETLINEINFOF_QUERYMASK) {
    case MIXER_GETLINEINFOF_DESTINATION:
      // A destination index out of range gives MMSYSERR_INVALPARAM, while an unknown line id gives
      // MIXERR_INVALLINE.
      if (line->dwDestination >= d.destinations.size()) return MMSYSERR_INVALPARAM;
      // Looked up by id rather than taken by index, so the place carries the destination, indexes
      // and source flag that fill_line needs.
      at = proto::find_line(d, d.destinations[line->dwDestination].line.id);
      break;
    case MIXER_GETLINEINFOF_SOURCE: {
      if (line->dwDestination >= d.destinations.size()) return MMSYSERR_INVALPARAM;
      const auto& dst = d.destinations[line->dwDestination];
      if (line->dwSource >= dst.sources.size()) return MMSYSERR_INVALPARAM;
      at = proto::find_line(d, dst.sources[line->dwSource].id);
      break;
    }
    case MIXER_GETLINEINFOF_LINEID:
      at = proto::find_line(d, line->dwLineID);
      if (!at.line) return MIXERR_INVALLINE;
      break;
    case MIXER_GETLINEINFOF_COMPONENTTYPE:
      // Destinations are searched in order. Within each one its own line is tried first, then its
      // sources; the first match wins and ends the search.
      for (const auto& dst : d.destinations) {
        if (dst.line.component_type == line->dwComponentType) at = proto::find_line(d, dst.line.id);
        for (const auto& src : dst.sources)
          if (!at.line && src.component_type == line->dwComponentType)
            at = proto::find_line(d, src.id);
        if (at.line) break;
      }
      if (!at.line) return MIXERR_INVALLINE;
      break;
    default:
      return MMSYSERR_INVALFLAG;
  }
  mm::fill_line(t, at, *line);
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineControlsA(HMIXEROBJ object, LPMIXERLINECONTROLSA lc, DWORD flags) {
  if (!lc || (lc->cbStruct != sizeof *lc && lc->cbStruct != mm::kPointerRecord32))
    return MMSYSERR_INVALPARAM;
  // cbmxctrl is the stride out() steps by, so each slot must hold a whole MIXERCONTROLA.
  if (!lc->pamxctrl || lc->cbmxctrl < sizeof(MIXERCONTROLA)) return MMSYSERR_INVALPARAM;
  mm::Target t;
  if (MMRESULT r = mm::resolve(object, flags & 0xF0000000u, t)) return r;
  const proto::SoundDevice& d = *t.device;
  auto out = [&](size_t i) {
    return reinterpret_cast<MIXERCONTROLA*>(reinterpret_cast<char*>(lc->pamxctrl) +
                                            i * lc->cbmxctrl);
  };
  switch (flags & MIXER_GETLINECONTROLSF_QUERYMASK) {
    case MIXER_GETLINECONTROLSF_ALL: {
      proto::LinePlace at = proto::find_line(d, lc->dwLineID);
      if (!at.line) return MIXERR_INVALLINE;
      // The caller's count must equal the line's control count exactly, and it must not be zero. A
      // line without controls therefore fails this query.
      if (lc->cControls != at.line->controls.size() || lc->cControls == 0)
        return MMSYSERR_INVALPARAM;
      for (size_t i = 0; i < at.line->controls.size(); ++i)
        mm::fill_control(d, at, at.line->controls[i], *out(i));
      return MMSYSERR_NOERROR;
    }
    case MIXER_GETLINECONTROLSF_ONEBYID: {
      proto::ControlPlace at = proto::find_control(d, lc->dwControlID);
      if (!at.control) return MIXERR_INVALCONTROL;
      mm::fill_control(d, at.line, *at.control, *out(0));
      // Also reports which line holds the control.
      lc->dwLineID = at.line.line->id;
      return MMSYSERR_NOERROR;
    }
    case MIXER_GETLINECONTROLSF_ONEBYTYPE: {
      proto::LinePlace at = proto::find_line(d, lc->dwLineID);
      if (!at.line) return MIXERR_INVALLINE;
      // The first control whose reported type matches wins, so any kind that control_type maps to
      // mux answers a mux query.
      for (const proto::SoundControl& c : at.line->controls)
        if (mm::control_type(c) == lc->dwControlType) {
          mm::fill_control(d, at, c, *out(0));
          return MMSYSERR_NOERROR;
        }
      return MIXERR_INVALCONTROL;
    }
    default:
      return MMSYSERR_INVALFLAG;
  }
}

// Values come from the model that resolve has just read, so a change made by any process shows
// here.
MMRESULT mixerGetControlDetailsA(HMIXEROBJ object, LPMIXERCONTROLDETAILS md, DWORD flags) {
  if (MMRESULT r = mm::check_query(md, flags)) return r;
  mm::Target t;
  if (MMRESULT r = mm::resolve(object, flags & 0xF0000000u, t)) return r;
  proto::ControlPlace at;
  size_t per = 0;
  if (MMRESULT r = mm::check_control(*t.device, md, at, per)) return r;
  const proto::SoundControl& c = *at.control;
  // Each stored channel holds per entries. A requested channel past the stored ones repeats the
  // last stored channel. Example: one stored channel and two requested, with per 1, gives
  // values[0] in both entries.
  size_t stored_channels = c.values.size() / per;
  for (size_t ch = 0; ch < md->cChannels; ++ch)
    for (size_t i = 0; i < per; ++i)
      *mm::entry(md, ch * per + i) = c.values[std::min(ch, stored_channels - 1) * per + i];
  return MMSYSERR_NOERROR;
}

// Writes go through write_target's device record. The station makes the change, and its error is
// mapped by mm_error.
MMRESULT mixerSetControlDetails(HMIXEROBJ object, LPMIXERCONTROLDETAILS md, DWORD flags) {
  if (MMRESULT r = mm::check_query(md, flags)) return r;
  std::shared_ptr<const proto::SoundDevice> device;
  uint32_t mixer = 0;
  if (MMRESULT r = mm::write_target(object, flags, device, mixer)) return r;
  proto::ControlPlace at;
  size_t per = 0;
  if (MMRESULT r = mm::check_control(*device, md, at, per)) return r;
  const proto::SoundControl& c = *at.control;
  // One channel given for a control with several sets them all.
  std::vector<int32_t> values(c.values.size());
  // Example: two stored channels, per 1, and one caller channel holding 40000 give {40000, 40000}.
  // With two caller channels, each goes to its own stored channel.
  size_t stored_channels = values.size() / per;
  for (size_t ch = 0; ch < stored_channels; ++ch)
    for (size_t i = 0; i < per; ++i)
      values[ch * per + i] = *mm::entry(md, std::min<size_t>(ch, md->cChannels - 1) * per + i);
  proto::Empty e;
  // mixer is 0 unless the write came through an open handle. That 0 is passed as the handle the
  // station checks.
  return mm::mm_error(
      mm::station_call(proto::MixerSetValues{device->id, c.id, std::move(values), mixer}, e));
}

}  // extern "C"
