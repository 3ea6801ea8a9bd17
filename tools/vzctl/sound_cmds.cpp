// vzctl sound add / remove / rename / set / default / state: plugging sound devices in
// and out, naming them, and changing them through either view.
#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "cli.h"
#include "commands.h"
#include "machine/profile.h"
#include "numbers.h"
#include "sound_words.h"
#include "station_link.h"

namespace vzctl {

namespace {

namespace p = vz::proto;

struct SoundArgs {
  uint32_t device = 0;
  std::string name;
  std::string spec;
  bool no_playback = false;
  bool no_recording = false;
  std::string side;
  std::string level;
  int64_t channel = -1;
  int64_t volume = -1;
  std::string mute;
  std::string mixer_mute;
  uint32_t control = 0;
  std::vector<int64_t> values;
  std::string role = "all";
  std::string state;
};

uint8_t parse_side(const std::string& word) {
  int flow = side_from_word(word);
  if (flow < 0) throw UsageError{"'" + word + "' is not a side (playback or recording)"};
  return static_cast<uint8_t>(flow);
}

bool parse_switch(const std::string& word, const char* option) {
  if (word == "on") return true;
  if (word == "off") return false;
  throw UsageError{std::string(option) + ": '" + word + "' is not on or off"};
}

p::SoundDevice get_device(uint32_t id) {
  return ask(p::SoundGet{id}, "sound device " + std::to_string(id));
}

// The control of the side's destination that shows its volume or mute.
const p::SoundControl& bound_control(const p::SoundDevice& d, uint8_t flow, uint8_t kind) {
  for (const p::SoundDestination& dst : d.destinations)
    if (dst.side == flow)
      for (const p::SoundControl& c : dst.line.controls)
        if (c.bound && c.kind == kind) return c;
  throw Failure{"sound device " + std::to_string(d.id) + " has no mixer " + control_word(kind) +
                " for its " + side_word(flow) + " side"};
}

void set_control(uint32_t device, const p::SoundControl& c, std::vector<int32_t> values) {
  // One value given stands for every channel and item.
  if (values.size() == 1) values.assign(c.values.size(), values[0]);
  if (values.size() != c.values.size())
    throw UsageError{"control " + std::to_string(c.id) + " takes " +
                     std::to_string(c.values.size()) + " values"};
  ask(p::MixerSetValues{device, c.id, std::move(values)},
      "setting control " + std::to_string(c.id) + " of sound device " + std::to_string(device));
}

void add(const SoundArgs& a) {
  p::SoundDevice d;
  if (!a.spec.empty()) {
    std::string text = a.spec;
    if (text[0] == '@') {
      std::ifstream in(text.substr(1), std::ios::binary);
      if (!in) throw Failure{text.substr(1) + ": cannot be read"};
      std::stringstream s;
      s << in.rdbuf();
      text = s.str();
    }
    if (!a.name.empty()) {
      // The name on the command line wins over the one in the description.
      auto j = nlohmann::json::parse(text, nullptr, false);
      if (j.is_object()) {
        j["name"] = a.name;
        text = j.dump();
      }
    }
    try {
      d = vz::machine::parse_sound_device(text, "--spec");
    } catch (const vz::machine::ProfileError& e) {
      throw UsageError{e.what()};
    }
  } else {
    if (a.name.empty()) throw UsageError{"sound add needs a NAME or --spec"};
    if (a.no_playback && a.no_recording)
      throw UsageError{"a device needs a playback or a recording side"};
    nlohmann::json j = {{"name", a.name}};
    if (!a.no_playback) j["playback"] = nlohmann::json::object();
    if (!a.no_recording) j["recording"] = nlohmann::json::object();
    try {
      d = vz::machine::parse_sound_device(j.dump(), "NAME");
    } catch (const vz::machine::ProfileError& e) {
      throw UsageError{e.what()};
    }
  }
  std::printf("%u\n", ask(p::SoundAdd{d}, "the station refused the device").id);
}

void set(const SoundArgs& a) {
  bool endpoint_write = !a.level.empty() || !a.mute.empty();
  bool mixer_write = a.volume >= 0 || !a.mixer_mute.empty();
  if (a.control) {
    if (endpoint_write || mixer_write || !a.side.empty())
      throw UsageError{"--control takes no SIDE and no other setting"};
    if (a.values.empty()) throw UsageError{"--control needs --value"};
    p::SoundDevice d = get_device(a.device);
    std::vector<int32_t> values(a.values.begin(), a.values.end());
    for (const p::SoundDestination& dst : d.destinations) {
      for (const p::SoundControl& c : dst.line.controls)
        if (c.id == a.control) return set_control(a.device, c, values);
      for (const p::SoundLine& src : dst.sources)
        for (const p::SoundControl& c : src.controls)
          if (c.id == a.control) return set_control(a.device, c, values);
    }
    throw Failure{"sound device " + std::to_string(a.device) + " has no control " +
                  std::to_string(a.control)};
  }
  if (a.side.empty()) throw UsageError{"sound set needs a SIDE (playback or recording)"};
  if (!endpoint_write && !mixer_write)
    throw UsageError{"sound set needs --level, --mute, --volume or --mixer-mute"};
  uint8_t flow = parse_side(a.side);
  const std::string what = "sound device " + std::to_string(a.device) + " " + side_word(flow);
  if (!a.level.empty()) {
    double db = 0;
    try {
      size_t used = 0;
      db = std::stod(a.level, &used);
      if (used != a.level.size()) throw std::invalid_argument("trailing");
    } catch (const std::exception&) {
      throw UsageError{"--level: '" + a.level + "' is not a number of decibels"};
    }
    uint32_t channel = a.channel < 0 ? p::kAllChannels : static_cast<uint32_t>(a.channel);
    ask(p::SoundSetLevel{a.device, flow, channel, db, {}}, what);
  }
  if (!a.mute.empty())
    ask(
        p::SoundSetMute{
            a.device, flow, parse_switch(a.mute, "--mute") ? uint8_t{1} : uint8_t{0}, {}},
        what);
  if (a.volume >= 0) {
    p::SoundDevice d = get_device(a.device);
    set_control(a.device, bound_control(d, flow, p::kVolumeControl),
                {static_cast<int32_t>(a.volume)});
  }
  if (!a.mixer_mute.empty()) {
    p::SoundDevice d = get_device(a.device);
    set_control(a.device, bound_control(d, flow, p::kMuteControl),
                {parse_switch(a.mixer_mute, "--mixer-mute") ? 1 : 0});
  }
}

void set_default(const SoundArgs& a) {
  uint8_t roles = p::kAllRoles;
  if (a.role != "all") {
    roles = 0;
    for (uint8_t r = 0; r < 3; ++r)
      if (a.role == role_word(r)) roles = static_cast<uint8_t>(1u << r);
    if (!roles)
      throw UsageError{"--role: '" + a.role +
                       "' is not console, multimedia, communications or all"};
  }
  uint8_t flow = parse_side(a.side);
  ask(p::SoundSetDefault{a.device, flow, roles},
      "sound device " + std::to_string(a.device) + " " + side_word(flow));
}

void set_state(const SoundArgs& a) {
  uint8_t flow = parse_side(a.side);
  uint32_t state = state_from_word(a.state);
  if (!state)
    throw UsageError{"'" + a.state + "' is not a state (active, disabled, notpresent, unplugged)"};
  ask(p::SoundSetState{a.device, flow, state},
      "sound device " + std::to_string(a.device) + " " + side_word(flow));
}

CLI::Option* add_sound_device_arg(CLI::App& cmd, uint32_t& id) {
  return cmd.add_option("ID", id, "the sound device's id (see vzctl sound list)")
      ->required()
      ->transform(number_in("a sound device id", 1, kMax32));
}

CLI::Option* add_side_arg(CLI::App& cmd, std::string& side) {
  return cmd.add_option("SIDE", side, "playback or recording");
}

}  // namespace

CLI::App& add_sound_commands(CLI::App& app) {
  CLI::App* sound = app.add_subcommand("sound", "the machine's sound devices, in both views");
  sound->require_subcommand(1);

  auto a = std::make_shared<SoundArgs>();
  CLI::App* cmd = sound->add_subcommand("add", "plug a sound device in; prints its id");
  cmd->add_option("NAME", a->name, "its name, such as \"USB Audio Device\"");
  cmd->add_option("--spec", a->spec,
                  "the device as JSON (a profile's sound device), or @FILE to read it")
      ->type_name("JSON");
  cmd->add_flag("--no-playback", a->no_playback, "without a playback side");
  cmd->add_flag("--no-recording", a->no_recording, "without a recording side");
  cmd->callback([a] { add(*a); });

  auto r = std::make_shared<SoundArgs>();
  cmd = sound->add_subcommand(
      "remove", "unplug a sound device (its endpoints stay, not present, until it is back)");
  add_sound_device_arg(*cmd, r->device);
  cmd->callback(
      [r] { ask(p::SoundRemove{r->device}, "sound device " + std::to_string(r->device)); });

  auto n = std::make_shared<SoundArgs>();
  cmd = sound->add_subcommand("rename", "give a sound device another name");
  add_sound_device_arg(*cmd, n->device);
  cmd->add_option("NAME", n->name, "its new name (1 to 255 bytes)")->required();
  cmd->callback([n] {
    ask(p::SoundRename{n->device, n->name}, "renaming sound device " + std::to_string(n->device));
  });

  auto s = std::make_shared<SoundArgs>();
  cmd = sound->add_subcommand(
      "set",
      "change a level or mute through the endpoint view (--level, --mute) or the "
      "mixer (--volume, --mixer-mute, --control)");
  add_sound_device_arg(*cmd, s->device);
  add_side_arg(*cmd, s->side);
  cmd->add_option("--level", s->level, "endpoint level in dB, clamped to the side's range")
      ->type_name("DB");
  cmd->add_option("--channel", s->channel, "the channel --level sets (all when not given)")
      ->type_name("N")
      ->transform(number_in("a channel", 0, 7));
  cmd->add_option("--mute", s->mute, "endpoint mute: on or off")->type_name("on|off");
  cmd->add_option("--volume", s->volume, "the side's mixer volume, 0 to 65535")
      ->type_name("V")
      ->transform(number_in("a volume (0 to 65535)", 0, 65535));
  cmd->add_option("--mixer-mute", s->mixer_mute, "the side's mixer mute: on or off")
      ->type_name("on|off");
  cmd->add_option("--control", s->control, "a mixer control id (see sound list)")
      ->type_name("CID")
      ->transform(number_in("a control id", 1, kMax32));
  cmd->add_option("--value", s->values, "the control's values (one stands for all)")
      ->type_name("V")
      ->delimiter(',');
  cmd->callback([s] { set(*s); });

  auto d = std::make_shared<SoundArgs>();
  cmd = sound->add_subcommand("default", "make a side the default endpoint of its direction");
  add_sound_device_arg(*cmd, d->device);
  add_side_arg(*cmd, d->side)->required();
  cmd->add_option("--role", d->role, "console, multimedia, communications or all (all)")
      ->type_name("ROLE");
  cmd->callback([d] { set_default(*d); });

  auto t = std::make_shared<SoundArgs>();
  cmd = sound->add_subcommand("state", "plug, unplug, enable or disable one side");
  add_sound_device_arg(*cmd, t->device);
  add_side_arg(*cmd, t->side)->required();
  cmd->add_option("STATE", t->state, "active, disabled, notpresent or unplugged")->required();
  cmd->callback([t] { set_state(*t); });
  return *sound;
}

}  // namespace vzctl
