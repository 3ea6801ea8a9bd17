/*
 * Reads, checks and writes the sound section of a profile, and builds the built-in sound setup.
 * Each record kind has a table of JsonField entries handed to read_fields, write_fields and
 * check_fields, while lists, sides and a destination's sources are handled by hand. read_device
 * fills in what the text leaves out: levels per channel, control values per channel and item, and
 * a default mixer when none is given. It then runs check_sound_device on the finished device, so
 * devices from a profile and those from parse_sound_device pass the same checks. read_sound also
 * lets each role on each side belong to one device only.
 */
#include "machine/sound.h"

#include <array>
#include <cmath>

#include "machine/json_fields.h"
#include "machine/json_reader.h"
#include "machine/sound_json.h"
#include "protocol/sound_places.h"
#include "protocol/sound_scale.h"

namespace vz::machine {
namespace {

using proto::SoundControl;
using proto::SoundDestination;
using proto::SoundDevice;
using proto::SoundLine;
using proto::SoundSide;

// Positions in these tables are values. A side name's index is its flow, a role's index is its bit
// in default_roles, and a control name's index is its kind, so reordering them changes what is
// read and written.
constexpr std::array<const char*, 2> kSideNames = {"playback", "recording"};
constexpr std::array<const char*, 3> kRoleNames = {"console", "multimedia", "communications"};
constexpr std::array<const char*, 4> kControlNames = {"volume", "mute", "mixer", "mux"};
constexpr std::array<std::pair<const char*, uint32_t>, 4> kStateNames = {{
    {"active", proto::kStateActive},
    {"disabled", proto::kStateDisabled},
    {"notpresent", proto::kStateNotPresent},
    {"unplugged", proto::kStateUnplugged},
}};

constexpr uint32_t kMaxChannels = 8;
constexpr size_t kMaxDeviceName = 255;
constexpr size_t kMaxLines = 16;     // destinations of a mixer, sources of a destination
constexpr size_t kMaxControls = 16;  // controls of a line
// MIXERLINEA and MIXERCONTROLA hold names of 15 and 63 characters.
constexpr size_t kMaxShortName = 15;
constexpr size_t kMaxLongName = 63;
// The level a side starts at when the profile gives none: half the amplitude.
constexpr int32_t kStartVolume = 32768;

// MIXERLINE_COMPONENTTYPE_* of the default mixer's lines.
constexpr uint32_t kDstSpeakers = 4;
constexpr uint32_t kDstWaveIn = 7;
constexpr uint32_t kSrcMicrophone = 0x1003;
constexpr uint32_t kSrcWaveOut = 0x1008;

// These are starting values that a profile side overrides field by field: stereo playback from
// -127 to 0 dB in 0.5 dB steps, and mono recording from 0 to 24 dB in 1.5 dB steps. Any flow other
// than kRender gets the recording values.
SoundSide side_defaults(uint8_t flow) {
  SoundSide s;
  s.present = 1;
  if (flow == proto::kRender) {
    s.description = "Speakers";
    s.channels = 2;
    s.min_db = -127.0;
    s.max_db = 0.0;
    s.step_db = 0.5;
  } else {
    s.description = "Microphone";
    s.channels = 1;
    s.min_db = 0.0;
    s.max_db = 24.0;
    s.step_db = 1.5;
  }
  return s;
}

// One level per channel: a single given level serves every channel.
void complete_levels(SoundSide& s) {
  // With no level given, one is derived from kStartVolume within the side's dB range. A single
  // level is then copied to every channel, so [-6] on two channels becomes [-6, -6]. Lists of any
  // other length are kept for the level_db check to refuse.
  if (s.level_db.empty())
    s.level_db.push_back(proto::db_from_mixer(kStartVolume, s.min_db, s.max_db));
  if (s.level_db.size() == 1) s.level_db.assign(s.channels, s.level_db[0]);
}

// Starting values: volumes at half, mutes off, a mux on its first item, a mixer on all.
void complete_values(SoundControl& c, uint32_t line_channels) {
  // value_count gives how many values the control needs for the line's channels and its items. A
  // single value is spread over all of them; any other given list is kept as is for check_line to
  // judge.
  size_t n = proto::value_count(c, line_channels);
  if (c.values.size() == 1 && n > 1) c.values.assign(n, c.values[0]);
  if (!c.values.empty()) return;
  c.values.assign(n, 0);
  if (c.kind == proto::kVolumeControl) c.values.assign(n, kStartVolume);
  if (c.kind == proto::kMixerControl) c.values.assign(n, 1);
  // Marks the first item of each run of items_per_channel values. With 3 items per channel and 6
  // values, the result is 1, 0, 0, 1, 0, 0.
  if (c.kind == proto::kMuxControl)
    for (size_t i = 0; i < n; i += proto::items_per_channel(c)) c.values[i] = 1;
}

// Mute starts uniform, one value for all channels, while volume keeps one value per channel. items
// stays 0, which only the non-list kinds may have.
SoundControl make_control(uint8_t kind, uint32_t channels) {
  SoundControl c;
  c.kind = kind;
  c.uniform = kind == proto::kMuteControl ? 1 : 0;
  complete_values(c, channels);
  return c;
}

// The line takes the side's channel count, and gets a volume or mute control only when the side
// has one.
SoundLine make_line(const char* name, const char* short_name, uint32_t type,
                    const SoundSide& side) {
  SoundLine l;
  l.name = name;
  l.short_name = short_name;
  l.component_type = type;
  l.channels = side.channels;
  if (side.has_volume) l.controls.push_back(make_control(proto::kVolumeControl, l.channels));
  if (side.has_mute) l.controls.push_back(make_control(proto::kMuteControl, l.channels));
  return l;
}

// Builds one destination per present side, each with a single source carrying the same controls.
// kNames is indexed by flow, so the playback row must come first. No mixer or mux controls are
// made, so no item counts need to match sources.
std::vector<SoundDestination> default_mixer(const SoundDevice& d) {
  struct Names {
    const char *name, *short_name;
    uint32_t type;
    const char* source;
    uint32_t source_type;
  };
  const Names kNames[] = {
      {"Speaker", "Speaker", kDstSpeakers, "Wave", kSrcWaveOut},
      {"Recording Control", "Recording", kDstWaveIn, "Microphone", kSrcMicrophone}};
  std::vector<SoundDestination> mixer;
  for (uint8_t flow : {proto::kRender, proto::kCapture}) {
    const SoundSide& side = d.side(flow);
    if (!side.present) continue;
    const Names& n = kNames[flow];
    SoundDestination dst;
    dst.side = flow;
    dst.line = make_line(n.name, n.short_name, n.type, side);
    dst.sources.push_back(make_line(n.source, n.source, n.source_type, side));
    mixer.push_back(std::move(dst));
  }
  return mixer;
}

// Matches exactly, with letter case; returns -1 when the name is not listed.
template <size_t N>
int index_of(const std::array<const char*, N>& names, const std::string& name) {
  for (size_t i = 0; i < N; ++i)
    if (name == names[i]) return static_cast<int>(i);
  return -1;
}

// ---- the fields of each record ----

std::vector<double> read_levels(const Reader& r, const json& v, const std::string& path) {
  // A bare number becomes a one-element list, which complete_levels later spreads over the
  // channels.
  if (!v.is_array()) return {r.read_number(v, path)};
  std::vector<double> levels;
  for (size_t i = 0; i < v.size(); ++i) levels.push_back(r.read_number(v[i], Reader::at(path, i)));
  return levels;
}

// Returns nullptr for a state outside the table; the writer then falls back to "active", and the
// checker refuses it.
const char* state_name(uint32_t state) {
  for (auto [name, s] : kStateNames)
    if (s == state) return name;
  return nullptr;
}

constexpr std::array<JsonField<SoundSide>, 11> kSideFields = {{
    text_field<&SoundSide::description>("description",
                                        [](const SoundSide& s) -> const char* {
                                          if (s.description.empty() ||
                                              s.description.size() > kMaxDeviceName)
                                            return "must hold 1 to 255 characters";
                                          return nullptr;
                                        }),
    uint_field<&SoundSide::channels>("channels",
                                     [](const SoundSide& s) -> const char* {
                                       if (s.channels < 1 || s.channels > kMaxChannels)
                                         return "must be 1 to 8";
                                       return nullptr;
                                     }),
    number_field<&SoundSide::min_db>("min_db"),
    number_field<&SoundSide::max_db>("max_db",
                                     [](const SoundSide& s) -> const char* {
                                       // This check hangs on max_db so the message names it. The
                                       // negated comparison also refuses NaN.
                                       if (!std::isfinite(s.min_db) || !std::isfinite(s.max_db) ||
                                           !(s.min_db < s.max_db))
                                         return "must be a number above min_db";
                                       return nullptr;
                                     }),
    number_field<&SoundSide::step_db>("step_db",
                                      [](const SoundSide& s) -> const char* {
                                        if (!std::isfinite(s.step_db) || !(s.step_db > 0))
                                          return "must be above 0";
                                        return nullptr;
                                      }),
    flag_field<&SoundSide::has_volume>("volume"),
    flag_field<&SoundSide::has_mute>("mute"),
    {"state",
     [](const Reader& r, const json& v, const std::string& path, SoundSide& s) {
       std::string name = r.read_string(v, path);
       s.state = 0;
       for (auto [n, state] : kStateNames)
         if (name == n) s.state = state;
       // A name outside the table leaves state at 0, which is refused here.
       if (!s.state) r.fail_field(path, "must be one of active, disabled, notpresent, unplugged");
     },
     [](const SoundSide& s) -> ordered_json {
       const char* name = state_name(s.state);
       return name ? name : "active";
     },
     [](const SoundSide& s) -> const char* {
       return state_name(s.state) ? nullptr : "must be a device state";
     }},
    {"level_db",
     [](const Reader& r, const json& v, const std::string& path, SoundSide& s) {
       s.level_db = read_levels(r, v, path);
     },
     [](const SoundSide& s) -> ordered_json { return s.level_db; },
     [](const SoundSide& s) -> const char* {
       // This runs after complete_levels, so a list that was neither one level nor one per channel
       // shows up as a length mismatch, such as three levels for two channels.
       if (s.level_db.size() != s.channels) return "must give one level or one per channel";
       for (double level : s.level_db)
         if (!std::isfinite(level) || level < s.min_db || level > s.max_db)
           return "must lie between min_db and max_db";
       return nullptr;
     }},
    flag_field<&SoundSide::muted>("muted"),
    {"default_for",
     [](const Reader& r, const json& v, const std::string& path, SoundSide& s) {
       if (!v.is_array()) r.fail_field(path, "must be a list");
       for (size_t i = 0; i < v.size(); ++i) {
         int role = index_of(kRoleNames, r.read_string(v[i], Reader::at(path, i)));
         if (role < 0)
           r.fail_field(Reader::at(path, i), "must be one of console, multimedia, communications");
         // Each role sets the bit at its table position, so ["console", "communications"] gives 5.
         // A repeated role sets the same bit again.
         s.default_roles |= static_cast<uint8_t>(1u << role);
       }
     },
     [](const SoundSide& s) -> ordered_json {
       ordered_json roles = ordered_json::array();
       for (size_t role = 0; role < kRoleNames.size(); ++role)
         if (s.default_roles & (1u << role)) roles.push_back(kRoleNames[role]);
       return roles;
     },
     [](const SoundSide& s) -> const char* {
       return s.default_roles & ~proto::kAllRoles ? "names no role" : nullptr;
     }},
}};

// A control's type comes first: it decides the defaults of the flags that follow it.
constexpr std::array<JsonField<SoundControl>, 5> kControlFields = {{
    {"type",
     [](const Reader& r, const json& v, const std::string& path, SoundControl& c) {
       // The type sets the defaults of the two flags: mixer and mux start uniform and multiple,
       // mute uniform only, and volume neither. The "uniform" and "multiple" entries that follow
       // in the table can override them.
       int kind = index_of(kControlNames, r.read_string(v, path));
       if (kind < 0) r.fail_field(path, "must be one of volume, mute, mixer, mux");
       c.kind = static_cast<uint8_t>(kind);
       const bool list = c.kind == proto::kMixerControl || c.kind == proto::kMuxControl;
       c.uniform = c.kind == proto::kMuteControl || list;
       c.multiple = list;
     },
     [](const SoundControl& c) -> ordered_json { return kControlNames[c.kind]; },
     [](const SoundControl& c) -> const char* {
       return c.kind > proto::kMuxControl ? "names no control type" : nullptr;
     },
     true},
    flag_field<&SoundControl::uniform>("uniform"),
    flag_field<&SoundControl::multiple>("multiple"),
    flag_field<&SoundControl::disabled>("disabled"),
    {"value",
     [](const Reader& r, const json& v, const std::string& path, SoundControl& c) {
       // Booleans stand for 0 and 1; other values must be unsigned and at most kMixerVolumeMax.
       auto one = [&](const json& x, const std::string& p) -> int32_t {
         if (x.is_boolean()) return x.get<bool>() ? 1 : 0;
         return static_cast<int32_t>(r.read_uint(x, p, proto::kMixerVolumeMax));
       };
       // A single value stays one element for complete_values to spread.
       if (!v.is_array()) {
         c.values.push_back(one(v, path));
         return;
       }
       for (size_t i = 0; i < v.size(); ++i) c.values.push_back(one(v[i], Reader::at(path, i)));
     },
     [](const SoundControl& c) -> ordered_json { return c.values; }},
}};

// What a line's controls must hold depends on the line's place in the mixer: the line
// checks them itself.
constexpr std::array<JsonField<SoundLine>, 4> kLineFields = {{
    text_field<&SoundLine::name>("name",
                                 [](const SoundLine& l) -> const char* {
                                   return l.name.size() > kMaxLongName
                                              ? "must be at most 63 characters"
                                              : nullptr;
                                 }),
    text_field<&SoundLine::short_name>("short_name",
                                       [](const SoundLine& l) -> const char* {
                                         return l.short_name.size() > kMaxShortName
                                                    ? "must be at most 15 characters"
                                                    : nullptr;
                                       }),
    uint_field<&SoundLine::component_type>("component_type"),
    uint_field<&SoundLine::channels>("channels",
                                     [](const SoundLine& l) -> const char* {
                                       if (l.channels < 1 || l.channels > kMaxChannels)
                                         return "must be 1 to 8";
                                       return nullptr;
                                     }),
}};

constexpr std::array<JsonField<SoundDevice>, 2> kDeviceFields = {{
    text_field<&SoundDevice::name>(
        "name",
        [](const SoundDevice& d) -> const char* {
          if (d.name.empty() || d.name.size() > kMaxDeviceName)
            return "must hold 1 to 255 characters";
          return nullptr;
        },
        true),
    flag_field<&SoundDevice::caps_fail>("caps_fail"),
}};

// ---- reading ----

SoundSide read_side(const Reader& r, const json& v, const std::string& path, uint8_t flow) {
  // Levels are filled in only for a channel count of 1 to 8, since complete_levels sizes the list
  // by it. A count of 0 or above 8 is left for check_sound_device to report.
  SoundSide s = side_defaults(flow);
  read_fields(r, v, path, kSideFields, s);
  if (s.channels >= 1 && s.channels <= kMaxChannels) complete_levels(s);
  return s;
}

SoundControl read_control(const Reader& r, const json& v, const std::string& path,
                          uint32_t line_channels, uint32_t items) {
  SoundControl c;
  read_fields(r, v, path, kControlFields, c);
  const bool list = c.kind == proto::kMixerControl || c.kind == proto::kMuxControl;
  // Only mixer and mux controls take the destination's source count as items. On a source line
  // items arrives as 0, which check_line refuses for those kinds.
  c.items = list ? items : 0;
  complete_values(c, line_channels);
  return c;
}

SoundLine read_line(const Reader& r, const json& v, const std::string& path, uint32_t items,
                    std::initializer_list<std::string_view> more_keys = {}) {
  // These keys are passed to read_fields beyond the table's own: "controls" always, plus "side"
  // and "sources" for a destination.
  std::vector<std::string_view> keys = {"controls"};
  keys.insert(keys.end(), more_keys.begin(), more_keys.end());
  SoundLine l;
  read_fields(r, v, path, kLineFields, l, keys);
  // A short name not given is the long one cut to what MIXERLINEA holds.
  if (!v.contains("short_name")) l.short_name = l.name.substr(0, kMaxShortName);
  if (auto it = v.find("controls"); it != v.end()) {
    const std::string list = Reader::join(path, "controls");
    if (!it->is_array()) r.fail_field(list, "must be a list");
    // The size is capped before any control is read. The channel count is clamped to 1..8 for
    // filling in values, so a bad count does not size the value lists and is left to the channels
    // check.
    if (it->size() > kMaxControls) r.fail_field(list, "must hold at most 16 controls");
    for (size_t i = 0; i < it->size(); ++i)
      l.controls.push_back(read_control(r, (*it)[i], Reader::at(list, i),
                                        std::clamp<uint32_t>(l.channels, 1, kMaxChannels), items));
  }
  return l;
}

SoundDestination read_destination(const Reader& r, const json& v, const std::string& path) {
  r.expect_object(v, path);
  SoundDestination d;
  uint32_t items = 0;
  // Controls need the source count before the sources are read. The count is capped at 17, one
  // above kMaxLines, so an oversized list still counts as too many without inflating the value
  // lists, and the sources check reports the list itself.
  if (auto it = v.find("sources"); it != v.end() && it->is_array())
    items = static_cast<uint32_t>(std::min(it->size(), kMaxLines + 1));
  d.line = read_line(r, v, path, items, {"side", "sources"});
  if (auto it = v.find("side"); it != v.end()) {
    std::string side = r.read_string(*it, Reader::join(path, "side"));
    int flow = index_of(kSideNames, side);
    if (flow < 0 && side != "none")
      r.fail_field(Reader::join(path, "side"), "must be one of playback, recording, none");
    // "none" gives kNoSide; any other unknown name was refused above.
    d.side = flow < 0 ? proto::kNoSide : static_cast<uint8_t>(flow);
  }
  if (auto it = v.find("sources"); it != v.end()) {
    const std::string list = Reader::join(path, "sources");
    if (!it->is_array()) r.fail_field(list, "must be a list");
    for (size_t i = 0; i < it->size(); ++i)
      d.sources.push_back(read_line(r, (*it)[i], Reader::at(list, i), 0));
  }
  return d;
}

SoundDevice read_device(const Reader& r, const json& v, const std::string& path) {
  SoundDevice d;
  // The sides and the mixer are read by hand below, so they go to read_fields as extra keys. A
  // device without a mixer gets the default one, built from the sides just read.
  read_fields(r, v, path, kDeviceFields, d, {"playback", "recording", "mixer"});
  for (uint8_t flow : {proto::kRender, proto::kCapture})
    if (auto it = v.find(kSideNames[flow]); it != v.end())
      d.side(flow) = read_side(r, *it, Reader::join(path, kSideNames[flow]), flow);
  if (auto it = v.find("mixer"); it != v.end()) {
    const std::string list = Reader::join(path, "mixer");
    if (!it->is_array()) r.fail_field(list, "must be a list");
    for (size_t i = 0; i < it->size(); ++i)
      d.destinations.push_back(read_destination(r, (*it)[i], Reader::at(list, i)));
  } else {
    d.destinations = default_mixer(d);
  }
  if (std::string why = check_sound_device(d); !why.empty()) {
    // The check names fields from the device down; put the device's own path first.
    const std::string field = "field '";
    // Only messages starting with "field '" are rewritten. For a plugged device, 'mixer[0].side'
    // becomes 'device.mixer[0].side'.
    if (why.rfind(field, 0) == 0) why = field + path + "." + why.substr(field.size());
    r.fail(why);
  }
  return d;
}

// ---- checking ----

std::string field(const std::string& path, const std::string& what) {
  return "field '" + path + "' " + what;
}

std::string check_line(const SoundLine& l, const std::string& path, bool destination,
                       size_t sources) {
  // Checks run in order and the first problem found is returned. List kinds need a destination
  // with sources and one item per source; other kinds must have no items. The value count must
  // match value_count, and each value must lie in 0..kMixerVolumeMax for volume and in 0..1
  // otherwise.
  if (std::string why = check_fields(kLineFields, l, path); !why.empty()) return why;
  if (l.controls.size() > kMaxControls)
    return field(path + ".controls", "must hold at most 16 controls");
  for (size_t i = 0; i < l.controls.size(); ++i) {
    const SoundControl& c = l.controls[i];
    const std::string cpath = Reader::at(path + ".controls", i);
    if (std::string why = check_fields(kControlFields, c, cpath); !why.empty()) return why;
    bool list = c.kind == proto::kMixerControl || c.kind == proto::kMuxControl;
    if (list && (!destination || c.items == 0))
      return field(cpath + ".type", "needs a destination line with sources");
    if (list && c.items != sources) return field(cpath + ".items", "must be one per source line");
    if (!list && c.items != 0) return field(cpath + ".multiple", "needs a mixer or mux control");
    if (c.values.size() != proto::value_count(c, l.channels))
      return field(cpath + ".value", "must give one value per channel and item");
    int32_t top = c.kind == proto::kVolumeControl ? proto::kMixerVolumeMax : 1;
    for (int32_t v : c.values)
      if (v < 0 || v > top) return field(cpath + ".value", "is out of range");
  }
  return {};
}

}  // namespace

Sound read_sound(const Reader& r, const json& v) {
  r.expect_object(v, "sound");
  r.check_keys(v, "sound", {"devices"});
  Sound s;
  auto it = v.find("devices");
  if (it == v.end()) return s;
  if (!it->is_array()) r.fail_field("sound.devices", "must be a list");
  // Keeps one role mask per side, gathered across devices in order, and a role shared with an
  // earlier device is refused under the later one. If device 0's playback holds console (1) and
  // device 1's holds console and multimedia (3), they overlap in bit 1.
  std::array<uint8_t, 2> claimed = {0, 0};
  for (size_t i = 0; i < it->size(); ++i) {
    const std::string path = Reader::at("sound.devices", i);
    s.devices.push_back(read_device(r, (*it)[i], path));
    for (uint8_t flow : {proto::kRender, proto::kCapture}) {
      uint8_t roles = s.devices.back().side(flow).default_roles;
      if (claimed[flow] & roles)
        r.fail_field(path + "." + kSideNames[flow] + ".default_for",
                     "claims a role another device has");
      claimed[flow] |= roles;
    }
  }
  return s;
}

ordered_json write_sound(const Sound& sound) {
  // Every line gets a controls list, even an empty one, so the output spells out the whole mixer.
  auto write_line = [](const SoundLine& l) {
    ordered_json line = write_fields(kLineFields, l);
    line["controls"] = ordered_json::array();
    for (const SoundControl& c : l.controls)
      line["controls"].push_back(write_fields(kControlFields, c));
    return line;
  };
  ordered_json devices = ordered_json::array();
  for (const SoundDevice& d : sound.devices) {
    ordered_json dev = write_fields(kDeviceFields, d);
    for (uint8_t flow : {proto::kRender, proto::kCapture})
      if (d.side(flow).present) dev[kSideNames[flow]] = write_fields(kSideFields, d.side(flow));
    dev["mixer"] = ordered_json::array();
    for (const SoundDestination& dst : d.destinations) {
      ordered_json line = write_line(dst.line);
      // kNoSide is written as "none", the name read_destination maps back.
      line["side"] = dst.side == proto::kNoSide ? "none" : kSideNames[dst.side];
      line["sources"] = ordered_json::array();
      for (const SoundLine& src : dst.sources) line["sources"].push_back(write_line(src));
      dev["mixer"].push_back(std::move(line));
    }
    devices.push_back(std::move(dev));
  }
  return {{"devices", devices}};
}

std::string check_sound_device(const SoundDevice& d) {
  // Paths here start at the device, without a prefix; read_device adds one.
  if (std::string why = check_fields(kDeviceFields, d, ""); !why.empty()) return why;
  if (!d.playback.present && !d.recording.present)
    return field("playback", "or 'recording' must be given");
  for (uint8_t flow : {proto::kRender, proto::kCapture})
    if (d.side(flow).present)
      if (std::string why = check_fields(kSideFields, d.side(flow), kSideNames[flow]); !why.empty())
        return why;
  if (d.destinations.size() > kMaxLines) return field("mixer", "must hold at most 16 destinations");
  std::array<bool, 2> shown = {false, false};
  for (size_t i = 0; i < d.destinations.size(); ++i) {
    const SoundDestination& dst = d.destinations[i];
    const std::string path = Reader::at("mixer", i);
    if (dst.side != proto::kNoSide) {
      // The side's range is tested before d.side() is called with it. Each side may be shown by at
      // most one destination; destinations without a side are not limited.
      if (dst.side > proto::kCapture || !d.side(dst.side).present)
        return field(path + ".side", "names a side the device does not have");
      if (shown[dst.side]) return field(path + ".side", "is shown by another destination");
      shown[dst.side] = true;
    }
    if (dst.sources.size() > kMaxLines)
      return field(path + ".sources", "must hold at most 16 lines");
    if (std::string why = check_line(dst.line, path, true, dst.sources.size()); !why.empty())
      return why;
    for (size_t s = 0; s < dst.sources.size(); ++s)
      if (std::string why = check_line(dst.sources[s], Reader::at(path + ".sources", s), false, 0);
          !why.empty())
        return why;
  }
  return {};
}

namespace {

json parse_device_text(const Reader& r, std::string_view text) {
  try {
    // This parse runs without TreeBuilder, so the message carries no position.
    return json::parse(text.begin(), text.end());
  } catch (const json::parse_error&) {
    r.fail("malformed JSON");
  }
}

SoundDevice plugged_device(const Reader& r, const json& v) {
  SoundDevice d = read_device(r, v, "device");
  // Roles are cleared rather than refused.
  if (d.playback.default_roles || d.recording.default_roles) {
    // Defaults are chosen with `vzctl sound default`, not by a plugged device.
    d.playback.default_roles = d.recording.default_roles = 0;
  }
  return d;
}

}  // namespace

proto::SoundDevice parse_sound_device(std::string_view text, std::string_view label) {
  Reader r(label);
  return plugged_device(r, parse_device_text(r, text));
}

proto::SoundDevice parse_sound_device(std::string_view text, std::string_view label,
                                      const std::string& name) {
  Reader r(label);
  json v = parse_device_text(r, text);
  // The given name replaces any name in the text. A text that is not an object goes to read_device
  // unchanged.
  if (v.is_object()) v["name"] = name;
  return plugged_device(r, v);
}

// Builds two devices, each with both sides and the default mixer. The second holds every role on
// both sides, so the first is the default for none.
Sound default_sound() {
  Sound s;
  for (const char* name : {"USB Audio Device", "Built-in Audio"}) {
    SoundDevice d;
    d.name = name;
    d.playback = side_defaults(proto::kRender);
    d.recording = side_defaults(proto::kCapture);
    complete_levels(d.playback);
    complete_levels(d.recording);
    d.destinations = default_mixer(d);
    s.devices.push_back(std::move(d));
  }
  s.devices[1].playback.default_roles = proto::kAllRoles;
  s.devices[1].recording.default_roles = proto::kAllRoles;
  return s;
}

}  // namespace vz::machine
