// vzctl sound list: every sound device in both views: its wave devices, its mixer with
// lines and controls, and its endpoints with state, default roles, level and mute. The
// model's names are UTF-8, as the profile gives them.
#include <cstdio>
#include <memory>
#include <string>

#include "command_parts.h"
#include "commands.h"
#include "kernel/current_profile.h"
#include "protocol/sound_views.h"
#include "sound_words.h"
#include "station_link.h"
#include "text_out.h"

namespace vzctl {

namespace {

namespace p = vz::proto;

// {1, -2, 3} becomes "1,-2,3", and an empty list gives an empty string.
std::string joined(const std::vector<int32_t>& values) {
  std::string out;
  for (int32_t v : values) out += (out.empty() ? "" : ",") + std::to_string(v);
  return out;
}

// Each level is formatted by db_words and joined with commas, in the same way joined joins
// numbers.
std::string levels(const std::vector<double>& db) {
  std::string out;
  for (double v : db) out += (out.empty() ? "" : ",") + db_words(v);
  return out;
}

// Each flag brings its own leading space, so the result can follow the control kind directly.
// multiple also shows its item count.
std::string control_flags(const p::SoundControl& c) {
  std::string out;
  if (c.bound) out += " bound";
  if (c.uniform) out += " uniform";
  if (c.multiple) out += " multiple=" + std::to_string(c.items);
  if (c.disabled) out += " disabled";
  return out;
}

// A line header shows its index, hex line id, quoted name, any extra text and channel count. Each
// control follows on its own line, two spaces deeper.
void print_sound_line(const p::SoundLine& l, const char* what, size_t index,
                      const std::string& extra, const std::string& indent) {
  std::printf("%s%s %zu line=%s %s%s channels=%u\n", indent.c_str(), what, index,
              hex_number(l.id).c_str(), in_quotes(l.name).c_str(), extra.c_str(), l.channels);
  for (const p::SoundControl& c : l.controls)
    std::printf("%s  control %u %s%s %s\n", indent.c_str(), c.id, control_word(c.kind),
                control_flags(c).c_str(), joined(c.values).c_str());
}

// The name of a side's wave device as winmm gives it on the station's machine.
std::string wave_name(const p::SoundDevice& d, uint8_t flow) {
  // The wave device name depends on the major version in the current machine profile.
  return p::wave_name(d, flow, p::endpoint_wave_names(vz::machine::current()->version.major));
}

// The wave and mixer lists are built once for the whole model. A device's index is its position in
// the list, and -1 means it is absent, so that line is left out.
void print_text(const p::SoundModel& m) {
  const auto outs = p::wave_devices(m, p::kRender);
  const auto ins = p::wave_devices(m, p::kCapture);
  const auto mixers = p::mixer_devices(m);
  for (const p::SoundDevice& d : m.devices) {
    std::printf("device %u %s%s%s\n", d.id, in_quotes(d.name).c_str(),
                d.caps_fail ? " caps-fail" : "", d.removed ? " unplugged" : "");
    if (int i = p::index_in(outs, d.id); i >= 0)
      std::printf("  wave out %d %s\n", i, in_quotes(wave_name(d, p::kRender)).c_str());
    if (int i = p::index_in(ins, d.id); i >= 0)
      std::printf("  wave in %d %s\n", i, in_quotes(wave_name(d, p::kCapture)).c_str());
    if (int i = p::index_in(mixers, d.id); i >= 0) {
      std::printf("  mixer %d %s\n", i, in_quotes(p::product_name(d)).c_str());
      for (size_t di = 0; di < d.destinations.size(); ++di) {
        const p::SoundDestination& dst = d.destinations[di];
        // Destinations with kNoSide print no side word.
        std::string side = dst.side == p::kNoSide ? "" : std::string(" ") + side_word(dst.side);
        print_sound_line(dst.line, "destination", di, side, "    ");
        for (size_t si = 0; si < dst.sources.size(); ++si)
          print_sound_line(dst.sources[si], "source", si, "", "      ");
      }
    }
    // An endpoint line appears only for a side that is present. Level and range appear only when
    // the side has a volume, and mute only when it has a mute.
    for (uint8_t flow : {p::kRender, p::kCapture}) {
      const p::SoundSide& s = d.side(flow);
      if (!s.present) continue;
      std::printf("  endpoint %s %s id=%s state=%s default=%s", flow_word(flow),
                  in_quotes(p::endpoint_name(d, flow)).c_str(), s.endpoint_id.c_str(),
                  state_word(s.state), roles_words(s.default_roles).c_str());
      if (s.has_volume)
        std::printf(" level=%s range=%s..%s step=%s", levels(s.level_db).c_str(),
                    db_words(s.min_db).c_str(), db_words(s.max_db).c_str(),
                    db_words(s.step_db).c_str());
      if (s.has_mute) std::printf(" mute=%s", s.muted ? "on" : "off");
      std::printf("\n");
    }
  }
}

// Flags are turned into JSON booleans, and every control keeps its full list of values.
Json line_json(const p::SoundLine& l) {
  Json controls = Json::array();
  for (const p::SoundControl& c : l.controls)
    controls.push_back({{"id", c.id},
                        {"type", control_word(c.kind)},
                        {"bound", c.bound != 0},
                        {"uniform", c.uniform != 0},
                        {"multiple", c.multiple != 0},
                        {"items", c.items},
                        {"disabled", c.disabled != 0},
                        {"values", c.values}});
  return {{"line", l.id},
          {"name", l.name},
          {"short_name", l.short_name},
          {"component_type", l.component_type},
          {"channels", l.channels},
          {"controls", controls}};
}

// Unlike the text listing, every device carries every key. An absent wave or mixer index is null,
// both wave names are always filled in, and level and mute fields appear even when has_volume or
// has_mute is false.
void print_json_model(const p::SoundModel& m) {
  const auto outs = p::wave_devices(m, p::kRender);
  const auto ins = p::wave_devices(m, p::kCapture);
  const auto mixers = p::mixer_devices(m);
  auto index_or_null = [](int i) { return i < 0 ? Json() : Json(i); };
  Json devices = Json::array();
  for (const p::SoundDevice& d : m.devices) {
    Json dev = {{"id", d.id},
                {"name", d.name},
                {"caps_fail", d.caps_fail != 0},
                {"unplugged", d.removed != 0},
                {"wave_out", index_or_null(p::index_in(outs, d.id))},
                {"wave_in", index_or_null(p::index_in(ins, d.id))},
                {"wave_out_name", wave_name(d, p::kRender)},
                {"wave_in_name", wave_name(d, p::kCapture)},
                {"mixer", index_or_null(p::index_in(mixers, d.id))}};
    Json dests = Json::array();
    for (const p::SoundDestination& dst : d.destinations) {
      Json j = line_json(dst.line);
      j["side"] = dst.side == p::kNoSide ? Json() : Json(side_word(dst.side));
      j["sources"] = Json::array();
      for (const p::SoundLine& src : dst.sources) j["sources"].push_back(line_json(src));
      dests.push_back(std::move(j));
    }
    dev["destinations"] = dests;
    Json endpoints = Json::array();
    for (uint8_t flow : {p::kRender, p::kCapture}) {
      const p::SoundSide& s = d.side(flow);
      if (!s.present) continue;
      Json roles = Json::array();
      // The default_roles bitmask becomes the list of role words, one for each bit set among the
      // three roles.
      for (uint8_t role = 0; role < 3; ++role)
        if (s.default_roles & (1u << role)) roles.push_back(role_word(role));
      endpoints.push_back({{"flow", flow_word(flow)},
                           {"id", s.endpoint_id},
                           {"name", p::endpoint_name(d, flow)},
                           {"state", state_word(s.state)},
                           {"default_for", roles},
                           {"channels", s.channels},
                           {"has_volume", s.has_volume != 0},
                           {"level_db", s.level_db},
                           {"min_db", s.min_db},
                           {"max_db", s.max_db},
                           {"step_db", s.step_db},
                           {"has_mute", s.has_mute != 0},
                           {"muted", s.muted != 0}});
    }
    dev["endpoints"] = endpoints;
    devices.push_back(std::move(dev));
  }
  // The model's generation is printed next to its devices.
  print_json({{"generation", m.generation}, {"devices", devices}});
}

}  // namespace

void add_sound_list_command(Command& sound) {
  // The --json flag lives behind a shared pointer so that the run lambda can read it after
  // parsing.
  auto json = std::make_shared<bool>(false);
  Command* cmd = &sound.command(
      "list", "every sound device in both views: wave devices, mixer lines, endpoints");
  add_json_flag(*cmd, *json);
  cmd->run([json] {
    // A single SoundList request fetches the model, and both output forms print that same
    // snapshot.
    auto model = ask(p::SoundList{}, "listing the sound devices");
    if (*json)
      print_json_model(model);
    else
      print_text(model);
  });
}

}  // namespace vzctl
