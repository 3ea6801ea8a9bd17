#include "station/pulse/pulse_mirror.h"

#include <nlohmann/json.hpp>

#include "machine/sound.h"
#include "station/pulse/pulse_scale.h"

namespace vz::station::pulse {

namespace {

constexpr size_t kMaxName = 255;  // what a station device's name holds

// At most kMaxName bytes, cut before a character rather than inside one.
std::string device_name(const ServerSide& s) {
  std::string name = s.description.empty() ? s.name : s.description;
  if (name.empty()) name = s.flow == proto::kRender ? "Sound output" : "Sound input";
  if (name.size() <= kMaxName) return name;
  size_t cut = kMaxName;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

nlohmann::json side_json(const ServerSide& s) {
  std::vector<double> levels = levels_from(s.volume);
  return {{"channels", levels.size()}, {"min_db", kMinDb},   {"max_db", kMaxDb},
          {"step_db", kStepDb},        {"level_db", levels}, {"muted", s.muted}};
}

}  // namespace

std::string device_key(const ServerSide& side) {
  if (side.card != PA_INVALID_INDEX) return "card " + std::to_string(side.card);
  if (!side.bus_path.empty()) return "bus " + side.bus_path;
  return (side.flow == proto::kRender ? "sink " : "source ") + side.name;
}

proto::SoundDevice station_device(const ServerSide* sink, const ServerSide* source) {
  nlohmann::json d = nlohmann::json::object();
  if (sink) d["playback"] = side_json(*sink);
  if (source) d["recording"] = side_json(*source);
  // Every field is bounded above, so the device passes the profile's checks.
  return machine::parse_sound_device(d.dump(), "the sound server",
                                     device_name(sink ? *sink : *source));
}

}  // namespace vz::station::pulse
