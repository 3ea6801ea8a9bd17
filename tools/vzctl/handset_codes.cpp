#include "handset_codes.h"

#include <strings.h>

#include "numbers.h"
#include "text_out.h"

namespace vzctl {

namespace {

struct Key {
  const char* name;
  uint8_t code;
};

// The handset's key codes (byte 3 of its input report).
constexpr Key kKeys[] = {
    {"up", 17}, {"hash", 18}, {"8", 19},       {"4", 20},        {"mute", 21},   {"hangup", 22},
    {"0", 23},  {"7", 24},    {"3", 25},       {"ringtone", 26}, {"answer", 27}, {"star", 28},
    {"6", 29},  {"2", 30},    {"down", 31},    {"skype", 32},    {"9", 33},      {"5", 34},
    {"1", 35},  {"mode", 36}, {"voldown", 37}, {"volup", 38},
};

constexpr uint8_t kStatusMarker = 0x40;  // byte 1 of every status report
constexpr uint8_t kMuteLightOn = 6;
constexpr uint8_t kMuteLightOff = 0;

}  // namespace

std::optional<uint8_t> key_code(const std::string& name_or_code) {
  for (const Key& k : kKeys)
    if (::strcasecmp(k.name, name_or_code.c_str()) == 0) return k.code;
  if (auto v = parse_number(name_or_code, 0, 0xFF)) return static_cast<uint8_t>(*v);
  return std::nullopt;
}

std::vector<std::string> key_names() {
  std::vector<std::string> out;
  for (const Key& k : kKeys) out.emplace_back(k.name);
  return out;
}

HandsetStatus read_status(const std::vector<uint8_t>& report) {
  HandsetStatus s;
  if (report.size() < 4 || report[1] != kStatusMarker) return s;
  s.is_status = true;
  s.indication = report[2];
  s.ring_tone = report[3];
  return s;
}

std::string mute_light_words(uint8_t indication) {
  if (indication == kMuteLightOn) return "on";
  if (indication == kMuteLightOff) return "off";
  return hex_number(indication) + " (unknown)";
}

std::string ring_tone_words(uint8_t ring_tone) {
  HandsetStatus s;
  s.ring_tone = ring_tone;
  std::string words = std::to_string(s.tone());
  if (s.tone() != ring_tone) words += " (byte " + hex_number(ring_tone) + ")";
  return words;
}

std::string status_words(const HandsetStatus& status) {
  if (!status.is_status) return "not a status report";
  return "mute light " + mute_light_words(status.indication) + ", ring tone " +
         ring_tone_words(status.ring_tone);
}

}  // namespace vzctl
