// vzctl sound add / remove / rename / set / default / state: plugging sound devices in
// and out, naming them, and changing them through either view.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "cli.h"
#include "commands.h"
#include "json_value.h"
#include "machine/profile.h"
#include "numbers.h"
#include "protocol/sound_places.h"
#include "sound_words.h"
#include "station_link.h"

namespace vzctl {

namespace {

namespace p = vz::proto;

// A channel or volume of -1, and a control of 0, mean the option was not given. The options'
// ranges (0..7, 0..65535, 1..kMax32) never produce these values.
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

// side_from_word returns a negative value for any word that is not a side.
uint8_t parse_side(const std::string& word) {
  int flow = side_from_word(word);
  if (flow < 0) throw UsageError{"'" + word + "' is not a side (playback or recording)"};
  return static_cast<uint8_t>(flow);
}

// Only the exact words "on" and "off" are accepted. The option name is part of the error message.
bool parse_switch(const std::string& word, const char* option) {
  if (word == "on") return true;
  if (word == "off") return false;
  throw UsageError{std::string(option) + ": '" + word + "' is not on or off"};
}

// A request about sound device id; an unknown id fails as "no sound device ID", as the
// hid commands say it.
template <typename Req>
typename Req::Reply ask_sound(const Req& req, uint32_t id, const std::string& what) {
  // When a request fails with ERROR_NOT_FOUND, a second SoundGet checks whether the device itself
  // is missing. If the device exists, the not-found was about something else and gets the general
  // message below.
  typename Req::Reply rep;
  uint32_t err = station().call(req, rep);
  if (err == ERROR_NOT_FOUND) {
    p::SoundDevice d;
    if (station().call(p::SoundGet{id}, d) == ERROR_NOT_FOUND)
      throw Failure{"no sound device " + std::to_string(id)};
  }
  if (err) throw Failure{what + ": " + error_words(err)};
  return rep;
}

// ask_sound is given id as both the request and the id, so an unknown id reads "no sound device
// ID".
p::SoundDevice get_device(uint32_t id) {
  return ask_sound(p::SoundGet{id}, id, "sound device " + std::to_string(id));
}

// The control of the side's destination that shows its volume or mute.
const p::SoundControl& side_control(const p::SoundDevice& d, uint8_t flow, uint8_t kind) {
  // bound_control finds the control of the given kind that the side's destination exposes. Without
  // one, the error names the kind and the side.
  if (const p::SoundControl* c = p::bound_control(d, flow, kind)) return *c;
  throw Failure{"sound device " + std::to_string(d.id) + " has no mixer " + control_word(kind) +
                " for its " + side_word(flow) + " side"};
}

void set_control(uint32_t device, const p::SoundControl& c, std::vector<int32_t> values) {
  // One value given stands for every channel and item.
  if (values.size() == 1) values.assign(c.values.size(), values[0]);
  // The count is checked only after that expansion. Two values given for a three-value control are
  // refused.
  if (values.size() != c.values.size())
    throw UsageError{"control " + std::to_string(c.id) + " takes " +
                     std::to_string(c.values.size()) + " values"};
  ask_sound(
      p::MixerSetValues{device, c.id, std::move(values)}, device,
      "setting control " + std::to_string(c.id) + " of sound device " + std::to_string(device));
}

void add(const SoundArgs& a) {
  p::SoundDevice d;
  // --spec takes precedence over the NAME-plus-flags path. With --spec, --no-playback and
  // --no-recording are not consulted.
  if (!a.spec.empty()) {
    std::string text = a.spec;
    // "@path" reads the whole file as raw bytes. Any other text is itself the JSON.
    if (text[0] == '@') {
      std::ifstream in(text.substr(1), std::ios::binary);
      if (!in) throw Failure{text.substr(1) + ": cannot be read"};
      std::stringstream s;
      s << in.rdbuf();
      text = s.str();
    }
    try {
      // The name on the command line wins over the one in the description.
      d = a.name.empty() ? vz::machine::parse_sound_device(text, "--spec")
                         : vz::machine::parse_sound_device(text, "--spec", a.name);
    } catch (const vz::machine::ProfileError& e) {
      throw UsageError{e.what()};
    }
  } else {
    // Without --spec, NAME is required and at least one side must be kept.
    if (a.name.empty()) throw UsageError{"sound add needs a NAME or --spec"};
    if (a.no_playback && a.no_recording)
      throw UsageError{"a device needs a playback or a recording side"};
    // This builds a minimal description such as {"name":"X","playback":{}}, holding only the sides
    // not turned off. It goes through the same profile parser as --spec.
    Json j = {{"name", a.name}};
    if (!a.no_playback) j["playback"] = Json::object();
    if (!a.no_recording) j["recording"] = Json::object();
    try {
      d = vz::machine::parse_sound_device(j.dump(), "NAME");
    } catch (const vz::machine::ProfileError& e) {
      throw UsageError{e.what()};
    }
  }
  // The id the station assigns is printed alone on its own line.
  std::printf("%u\n", ask(p::SoundAdd{d}, "the station refused the device").id);
}

void set(const SoundArgs& a) {
  // The endpoint view writes through --level and --mute. The mixer view writes through --volume
  // and --mixer-mute.
  bool endpoint_write = !a.level.empty() || !a.mute.empty();
  bool mixer_write = a.volume >= 0 || !a.mixer_mute.empty();
  // --control stands alone: it takes no SIDE and no other setting, and it requires --value.
  if (a.control) {
    if (endpoint_write || mixer_write || !a.side.empty())
      throw UsageError{"--control takes no SIDE and no other setting"};
    if (a.values.empty()) throw UsageError{"--control needs --value"};
    p::SoundDevice d = get_device(a.device);
    // The values narrow from int64 to int32. --value's range of INT32_MIN..INT32_MAX makes every
    // one fit.
    std::vector<int32_t> values(a.values.begin(), a.values.end());
    // Destination lines are searched before their sources, and the first control whose id matches
    // is set.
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
  // Without --control, a SIDE and at least one setting are required.
  if (a.side.empty()) throw UsageError{"sound set needs a SIDE (playback or recording)"};
  if (!endpoint_write && !mixer_write)
    throw UsageError{"sound set needs --level, --mute, --volume or --mixer-mute"};
  uint8_t flow = parse_side(a.side);
  const std::string what = "sound device " + std::to_string(a.device) + " " + side_word(flow);
  if (!a.level.empty()) {
    double db = 0;
    try {
      size_t used = 0;
      // The whole text must parse as a finite number. "3dB" fails the used check, and "inf" or
      // "nan" fails isfinite.
      db = std::stod(a.level, &used);
      if (used != a.level.size() || !std::isfinite(db)) throw std::invalid_argument("not a level");
    } catch (const std::exception&) {
      throw UsageError{"--level: '" + a.level + "' is not a number of decibels"};
    }
    // A channel of -1 means every channel.
    uint32_t channel = a.channel < 0 ? p::kAllChannels : static_cast<uint32_t>(a.channel);
    ask_sound(p::SoundSetLevel{a.device, flow, channel, db, {}}, a.device, what);
  }
  // The settings go as separate requests in a fixed order: level, mute, volume, mixer mute. A
  // failure stops the later ones, and the earlier changes stay applied.
  if (!a.mute.empty())
    ask_sound(
        p::SoundSetMute{
            a.device, flow, parse_switch(a.mute, "--mute") ? uint8_t{1} : uint8_t{0}, {}},
        a.device, what);
  if (a.volume >= 0) {
    // The device is fetched again for each mixer write, to find the control bound to the side.
    p::SoundDevice d = get_device(a.device);
    set_control(a.device, side_control(d, flow, p::kVolumeControl),
                {static_cast<int32_t>(a.volume)});
  }
  if (!a.mixer_mute.empty()) {
    p::SoundDevice d = get_device(a.device);
    set_control(a.device, side_control(d, flow, p::kMuteControl),
                {parse_switch(a.mixer_mute, "--mixer-mute") ? 1 : 0});
  }
}

void set_default(const SoundArgs& a) {
  // Roles are a bitmask where role r is bit 1<<r. "console" could become 0b001, assuming
  // role_word(0) is console. "all" uses kAllRoles.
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
  ask_sound(p::SoundSetDefault{a.device, flow, roles}, a.device,
            "sound device " + std::to_string(a.device) + " " + side_word(flow));
}

void set_state(const SoundArgs& a) {
  uint8_t flow = parse_side(a.side);
  // state_from_word returns 0 for any word that is not a state.
  uint32_t state = state_from_word(a.state);
  if (!state)
    throw UsageError{"'" + a.state + "' is not a state (active, disabled, notpresent, unplugged)"};
  ask_sound(p::SoundSetState{a.device, flow, state}, a.device,
            "sound device " + std::to_string(a.device) + " " + side_word(flow));
}

// Device ids run from 1 to 0xffffffff, so 0 is refused while parsing.
Arg& add_sound_device_arg(Command& cmd, uint32_t& id) {
  return cmd.option("ID", id, "the sound device's id (see vzctl sound list)")
      .required()
      .number("a sound device id", 1, kMax32)
      .completes(Values::sound_device);
}

// SIDE is optional here. default and state make it required, and set checks it itself when
// --control is absent.
Arg& add_side_arg(Command& cmd, std::string& side) {
  return cmd.option("SIDE", side, "playback or recording").offer({"playback", "recording"});
}

}  // namespace

Command& add_sound_commands(Command& app) {
  Command* sound =
      &app.command("sound", "the machine's sound devices, in both views").require_command();

  // Each subcommand has its own SoundArgs, shared with its run lambda.
  auto a = std::make_shared<SoundArgs>();
  Command* cmd = &sound->command("add", "plug a sound device in; prints its id");
  cmd->option("NAME", a->name, "its name, such as \"USB Audio Device\"");
  cmd->option("--spec", a->spec,
              "the device as JSON (a profile's sound device), or @FILE to read it")
      .type_name("JSON");
  cmd->flag("--no-playback", a->no_playback, "without a playback side");
  cmd->flag("--no-recording", a->no_recording, "without a recording side");
  cmd->run([a] { add(*a); });

  auto r = std::make_shared<SoundArgs>();
  cmd = &sound->command(
      "remove", "unplug a sound device (its endpoints stay, not present, until it is back)");
  add_sound_device_arg(*cmd, r->device);
  // The station keeps the removed device's endpoints as not present.
  cmd->run([r] {
    ask_sound(p::SoundRemove{r->device}, r->device, "sound device " + std::to_string(r->device));
  });

  auto n = std::make_shared<SoundArgs>();
  cmd = &sound->command("rename", "give a sound device another name");
  add_sound_device_arg(*cmd, n->device);
  // The length limit is stated in the help text only. This code does not check it, so the
  // station's reply decides.
  cmd->option("NAME", n->name, "its new name (1 to 255 bytes)").required();
  cmd->run([n] {
    ask_sound(p::SoundRename{n->device, n->name}, n->device,
              "renaming sound device " + std::to_string(n->device));
  });

  auto s = std::make_shared<SoundArgs>();
  cmd = &sound->command("set",
                        "change a level or mute through the endpoint view (--level, --mute) or the "
                        "mixer (--volume, --mixer-mute, --control)");
  add_sound_device_arg(*cmd, s->device);
  add_side_arg(*cmd, s->side);
  cmd->option("--level", s->level, "endpoint level in dB, clamped to the side's range")
      .type_name("DB");
  // --channel only affects --level.
  cmd->option("--channel", s->channel, "the channel --level sets (all when not given)")
      .type_name("N")
      .number("a channel", 0, 7);
  cmd->option("--mute", s->mute, "endpoint mute: on or off")
      .type_name("on|off")
      .offer({"on", "off"});
  cmd->option("--volume", s->volume, "the side's mixer volume, 0 to 65535")
      .type_name("V")
      .number("a volume (0 to 65535)", 0, 65535);
  cmd->option("--mixer-mute", s->mixer_mute, "the side's mixer mute: on or off")
      .type_name("on|off")
      .offer({"on", "off"});
  cmd->option("--control", s->control, "a mixer control id (see sound list)")
      .type_name("CID")
      .number("a control id", 1, kMax32);
  // The values are split on commas, and each is range-checked on its own.
  cmd->option("--value", s->values, "the control's values (one stands for all)")
      .type_name("V")
      .delimiter(',')
      .number("a control value (-2147483648 to 2147483647)", INT32_MIN, INT32_MAX);
  cmd->run([s] { set(*s); });

  auto d = std::make_shared<SoundArgs>();
  cmd = &sound->command("default", "make a side the default endpoint of its direction");
  add_sound_device_arg(*cmd, d->device);
  add_side_arg(*cmd, d->side).required();
  cmd->option("--role", d->role, "console, multimedia, communications or all (all)")
      .type_name("ROLE")
      .offer({"console", "multimedia", "communications", "all"});
  cmd->run([d] { set_default(*d); });

  auto t = std::make_shared<SoundArgs>();
  cmd = &sound->command("state", "plug, unplug, enable or disable one side");
  add_sound_device_arg(*cmd, t->device);
  add_side_arg(*cmd, t->side).required();
  cmd->option("STATE", t->state, "active, disabled, notpresent or unplugged")
      .required()
      .offer({"active", "disabled", "notpresent", "unplugged"});
  cmd->run([t] { set_state(*t); });
  return *sound;
}

}  // namespace vzctl
