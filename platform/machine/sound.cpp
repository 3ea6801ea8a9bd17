#include "machine/sound.h"

#include <array>
#include <cmath>

#include "machine/json_reader.h"
#include "machine/sound_json.h"
#include "protocol/sound_scale.h"

namespace vz::machine {
namespace {

using proto::SoundControl;
using proto::SoundDestination;
using proto::SoundDevice;
using proto::SoundLine;
using proto::SoundSide;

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
  if (s.level_db.empty())
    s.level_db.push_back(proto::db_from_mixer(kStartVolume, s.min_db, s.max_db));
  if (s.level_db.size() == 1) s.level_db.assign(s.channels, s.level_db[0]);
}

size_t value_count(const SoundControl& c, uint32_t line_channels) {
  return (c.uniform ? 1 : line_channels) * (c.multiple ? c.items : 1);
}

// Starting values: volumes at half, mutes off, a mux on its first item, a mixer on all.
void complete_values(SoundControl& c, uint32_t line_channels) {
  size_t n = value_count(c, line_channels);
  if (c.values.size() == 1 && n > 1) c.values.assign(n, c.values[0]);
  if (!c.values.empty()) return;
  c.values.assign(n, 0);
  if (c.kind == proto::kVolumeControl) c.values.assign(n, kStartVolume);
  if (c.kind == proto::kMixerControl) c.values.assign(n, 1);
  if (c.kind == proto::kMuxControl)
    for (size_t i = 0; i < n; i += c.items) c.values[i] = 1;
}

SoundControl make_control(uint8_t kind, uint32_t channels) {
  SoundControl c;
  c.kind = kind;
  c.uniform = kind == proto::kMuteControl ? 1 : 0;
  complete_values(c, channels);
  return c;
}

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

template <size_t N>
int index_of(const std::array<const char*, N>& names, const std::string& name) {
  for (size_t i = 0; i < N; ++i)
    if (name == names[i]) return static_cast<int>(i);
  return -1;
}

// ---- reading ----

std::vector<double> read_levels(const Reader& r, const json& v, const std::string& path) {
  if (!v.is_array()) return {r.read_number(v, path)};
  std::vector<double> levels;
  for (size_t i = 0; i < v.size(); ++i) levels.push_back(r.read_number(v[i], Reader::at(path, i)));
  return levels;
}

SoundSide read_side(const Reader& r, const json& v, const std::string& path, uint8_t flow) {
  r.expect_object(v, path);
  r.check_keys(v, path,
               {"description", "channels", "min_db", "max_db", "step_db", "volume", "mute", "state",
                "level_db", "muted", "default_for"});
  SoundSide s = side_defaults(flow);
  if (auto it = v.find("description"); it != v.end())
    s.description = r.read_string(*it, Reader::join(path, "description"));
  r.read_uint_if(v, path, "channels", s.channels);
  for (auto [key, out] :
       {std::pair{"min_db", &s.min_db}, {"max_db", &s.max_db}, {"step_db", &s.step_db}})
    if (auto it = v.find(key); it != v.end()) *out = r.read_number(*it, Reader::join(path, key));
  if (auto it = v.find("volume"); it != v.end())
    s.has_volume = r.read_bool(*it, Reader::join(path, "volume"));
  if (auto it = v.find("mute"); it != v.end())
    s.has_mute = r.read_bool(*it, Reader::join(path, "mute"));
  if (auto it = v.find("muted"); it != v.end())
    s.muted = r.read_bool(*it, Reader::join(path, "muted"));
  if (auto it = v.find("state"); it != v.end()) {
    std::string name = r.read_string(*it, Reader::join(path, "state"));
    s.state = 0;
    for (auto [n, state] : kStateNames)
      if (name == n) s.state = state;
    if (!s.state)
      r.fail_field(Reader::join(path, "state"),
                   "must be one of active, disabled, notpresent, unplugged");
  }
  if (auto it = v.find("level_db"); it != v.end())
    s.level_db = read_levels(r, *it, Reader::join(path, "level_db"));
  if (auto it = v.find("default_for"); it != v.end()) {
    const std::string list = Reader::join(path, "default_for");
    if (!it->is_array()) r.fail_field(list, "must be a list");
    for (size_t i = 0; i < it->size(); ++i) {
      int role = index_of(kRoleNames, r.read_string((*it)[i], Reader::at(list, i)));
      if (role < 0)
        r.fail_field(Reader::at(list, i), "must be one of console, multimedia, communications");
      s.default_roles |= static_cast<uint8_t>(1u << role);
    }
  }
  if (s.channels >= 1 && s.channels <= kMaxChannels) complete_levels(s);
  return s;
}

SoundControl read_control(const Reader& r, const json& v, const std::string& path,
                          uint32_t line_channels, uint32_t items) {
  r.expect_object(v, path);
  r.check_keys(v, path, {"type", "uniform", "multiple", "disabled", "value"});
  if (!v.contains("type")) r.fail("missing field '" + Reader::join(path, "type") + "'");
  SoundControl c;
  int kind = index_of(kControlNames, r.read_string(v["type"], Reader::join(path, "type")));
  if (kind < 0) r.fail_field(Reader::join(path, "type"), "must be one of volume, mute, mixer, mux");
  c.kind = static_cast<uint8_t>(kind);
  bool list = c.kind == proto::kMixerControl || c.kind == proto::kMuxControl;
  c.uniform = c.kind == proto::kMuteControl || list;
  c.multiple = list;
  c.items = list ? items : 0;
  for (auto [key, out] :
       {std::pair{"uniform", &c.uniform}, {"multiple", &c.multiple}, {"disabled", &c.disabled}})
    if (auto it = v.find(key); it != v.end()) *out = r.read_bool(*it, Reader::join(path, key));
  if (auto it = v.find("value"); it != v.end()) {
    const std::string vpath = Reader::join(path, "value");
    auto one = [&](const json& x, const std::string& p) -> int32_t {
      if (x.is_boolean()) return x.get<bool>() ? 1 : 0;
      return static_cast<int32_t>(r.read_uint(x, p, proto::kMixerVolumeMax));
    };
    if (it->is_array()) {
      for (size_t i = 0; i < it->size(); ++i)
        c.values.push_back(one((*it)[i], Reader::at(vpath, i)));
    } else {
      c.values.push_back(one(*it, vpath));
    }
  }
  complete_values(c, line_channels);
  return c;
}

SoundLine read_line(const Reader& r, const json& v, const std::string& path, uint32_t items,
                    std::initializer_list<std::string_view> more_keys = {}) {
  r.expect_object(v, path);
  std::vector<std::string_view> keys = {"name", "short_name", "component_type", "channels",
                                        "controls"};
  keys.insert(keys.end(), more_keys.begin(), more_keys.end());
  for (const auto& [key, value] : v.items()) {
    (void)value;
    if (std::find(keys.begin(), keys.end(), key) == keys.end())
      r.fail("unknown field '" + Reader::join(path, key) + "'");
  }
  SoundLine l;
  if (auto it = v.find("name"); it != v.end())
    l.name = r.read_string(*it, Reader::join(path, "name"));
  l.short_name = l.name.substr(0, kMaxShortName);
  if (auto it = v.find("short_name"); it != v.end())
    l.short_name = r.read_string(*it, Reader::join(path, "short_name"));
  r.read_uint_if(v, path, "component_type", l.component_type);
  r.read_uint_if(v, path, "channels", l.channels);
  if (auto it = v.find("controls"); it != v.end()) {
    const std::string list = Reader::join(path, "controls");
    if (!it->is_array()) r.fail_field(list, "must be a list");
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
  if (auto it = v.find("sources"); it != v.end() && it->is_array())
    items = static_cast<uint32_t>(std::min(it->size(), kMaxLines + 1));
  d.line = read_line(r, v, path, items, {"side", "sources"});
  if (auto it = v.find("side"); it != v.end()) {
    std::string side = r.read_string(*it, Reader::join(path, "side"));
    int flow = index_of(kSideNames, side);
    if (flow < 0 && side != "none")
      r.fail_field(Reader::join(path, "side"), "must be one of playback, recording, none");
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
  r.expect_object(v, path);
  r.check_keys(v, path, {"name", "caps_fail", "playback", "recording", "mixer"});
  if (!v.contains("name")) r.fail("missing field '" + Reader::join(path, "name") + "'");
  SoundDevice d;
  d.name = r.read_string(v["name"], Reader::join(path, "name"));
  if (auto it = v.find("caps_fail"); it != v.end())
    d.caps_fail = r.read_bool(*it, Reader::join(path, "caps_fail"));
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
    if (why.rfind(field, 0) == 0) why = field + path + "." + why.substr(field.size());
    r.fail(why);
  }
  return d;
}

// ---- checking ----

std::string field(const std::string& path, const std::string& what) {
  return "field '" + path + "' " + what;
}

std::string check_side(const SoundSide& s, const std::string& path) {
  if (s.description.empty() || s.description.size() > kMaxDeviceName)
    return field(path + ".description", "must hold 1 to 255 characters");
  if (s.channels < 1 || s.channels > kMaxChannels)
    return field(path + ".channels", "must be 1 to 8");
  if (!std::isfinite(s.min_db) || !std::isfinite(s.max_db) || !(s.min_db < s.max_db))
    return field(path + ".max_db", "must be a number above min_db");
  if (!std::isfinite(s.step_db) || !(s.step_db > 0))
    return field(path + ".step_db", "must be above 0");
  bool known = false;
  for (auto [n, state] : kStateNames) known |= s.state == state;
  if (!known) return field(path + ".state", "must be a device state");
  if (s.level_db.size() != s.channels)
    return field(path + ".level_db", "must give one level or one per channel");
  for (double level : s.level_db)
    if (!std::isfinite(level) || level < s.min_db || level > s.max_db)
      return field(path + ".level_db", "must lie between min_db and max_db");
  if (s.default_roles & ~proto::kAllRoles) return field(path + ".default_for", "names no role");
  return {};
}

std::string check_line(const SoundLine& l, const std::string& path, bool destination,
                       size_t sources) {
  if (l.name.size() > kMaxLongName) return field(path + ".name", "must be at most 63 characters");
  if (l.short_name.size() > kMaxShortName)
    return field(path + ".short_name", "must be at most 15 characters");
  if (l.channels < 1 || l.channels > kMaxChannels)
    return field(path + ".channels", "must be 1 to 8");
  if (l.controls.size() > kMaxControls)
    return field(path + ".controls", "must hold at most 16 controls");
  for (size_t i = 0; i < l.controls.size(); ++i) {
    const SoundControl& c = l.controls[i];
    const std::string cpath = Reader::at(path + ".controls", i);
    if (c.kind > proto::kMuxControl) return field(cpath + ".type", "names no control type");
    bool list = c.kind == proto::kMixerControl || c.kind == proto::kMuxControl;
    if (list && (!destination || c.items == 0))
      return field(cpath + ".type", "needs a destination line with sources");
    if (list && c.items != sources) return field(cpath + ".items", "must be one per source line");
    if (!list && c.items != 0) return field(cpath + ".multiple", "needs a mixer or mux control");
    if (c.values.size() != value_count(c, l.channels))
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
  auto write_line = [](const SoundLine& l) {
    ordered_json line = {{"name", l.name},
                         {"short_name", l.short_name},
                         {"component_type", l.component_type},
                         {"channels", l.channels},
                         {"controls", ordered_json::array()}};
    for (const SoundControl& c : l.controls)
      line["controls"].push_back({{"type", kControlNames[c.kind]},
                                  {"uniform", c.uniform != 0},
                                  {"multiple", c.multiple != 0},
                                  {"disabled", c.disabled != 0},
                                  {"value", c.values}});
    return line;
  };
  ordered_json devices = ordered_json::array();
  for (const SoundDevice& d : sound.devices) {
    ordered_json dev = {{"name", d.name}, {"caps_fail", d.caps_fail != 0}};
    for (uint8_t flow : {proto::kRender, proto::kCapture}) {
      const SoundSide& s = d.side(flow);
      if (!s.present) continue;
      ordered_json roles = ordered_json::array();
      for (size_t role = 0; role < kRoleNames.size(); ++role)
        if (s.default_roles & (1u << role)) roles.push_back(kRoleNames[role]);
      const char* state = "active";
      for (auto [n, st] : kStateNames)
        if (st == s.state) state = n;
      dev[kSideNames[flow]] = {
          {"description", s.description}, {"channels", s.channels}, {"min_db", s.min_db},
          {"max_db", s.max_db},           {"step_db", s.step_db},   {"volume", s.has_volume != 0},
          {"mute", s.has_mute != 0},      {"state", state},         {"level_db", s.level_db},
          {"muted", s.muted != 0},        {"default_for", roles}};
    }
    dev["mixer"] = ordered_json::array();
    for (const SoundDestination& dst : d.destinations) {
      ordered_json line = write_line(dst.line);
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
  if (d.name.empty() || d.name.size() > kMaxDeviceName)
    return field("name", "must hold 1 to 255 characters");
  if (!d.playback.present && !d.recording.present)
    return field("playback", "or 'recording' must be given");
  for (uint8_t flow : {proto::kRender, proto::kCapture})
    if (d.side(flow).present)
      if (std::string why = check_side(d.side(flow), kSideNames[flow]); !why.empty()) return why;
  if (d.destinations.size() > kMaxLines) return field("mixer", "must hold at most 16 destinations");
  std::array<bool, 2> shown = {false, false};
  for (size_t i = 0; i < d.destinations.size(); ++i) {
    const SoundDestination& dst = d.destinations[i];
    const std::string path = Reader::at("mixer", i);
    if (dst.side != proto::kNoSide) {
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
    return json::parse(text.begin(), text.end());
  } catch (const json::parse_error&) {
    r.fail("malformed JSON");
  }
}

SoundDevice plugged_device(const Reader& r, const json& v) {
  SoundDevice d = read_device(r, v, "device");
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
  if (v.is_object()) v["name"] = name;
  return plugged_device(r, v);
}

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
