/*
 * Turns handset key names and raw HID report bytes into words, using the key table and byte
 * offsets from the dialbridge header. Key lookups accept a name in any case or a number up to
 * 0xFF. Status reads check the report length and a tag byte before reading the fields.
 */
#include "handset_codes.h"

#include <cctype>

#include "numbers.h"
#include "text_out.h"
#include "vedazaze/dialbridge.h"

namespace vzctl {

namespace hs = vz::handset;

std::optional<uint8_t> key_code(const std::string& name_or_code) {
  std::string lower = name_or_code;
  // Lowercased through unsigned char, so names match in any case and bytes above 0x7F stay defined
  // for tolower.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (auto key = hs::KeyByName(lower)) return *key;
  // The number is parsed from the text as given, and only a name match comes first.
  if (auto v = parse_number(name_or_code, 0, 0xFF)) return static_cast<uint8_t>(*v);
  return std::nullopt;
}

std::vector<std::string> key_names() {
  std::vector<std::string> out;
  for (const hs::KeyName& k : hs::kKeyNames) out.emplace_back(k.name);
  return out;
}

std::string key_words(uint8_t code) {
  // Code 0 means no key is pressed.
  if (code == 0) return "none";
  std::string_view name = hs::NameOfKey(code);
  return name.empty() ? hex_number(code) : std::string(name);
}

std::optional<uint8_t> key_in(const std::vector<uint8_t>& report) {
  // A report too short to hold the key byte gives nullopt instead of a read past its end.
  if (report.size() <= hs::kKeyByte) return std::nullopt;
  return report[hs::kKeyByte];
}

HandsetStatus read_status(const std::vector<uint8_t>& report) {
  HandsetStatus s;
  // A report shorter than the ring-tone byte, or one with another tag, returns the default
  // HandsetStatus.
  if (report.size() <= hs::kRingToneByte || report[hs::kStatusTagByte] != hs::kStatusTag) return s;
  s.is_status = true;
  s.indication = report[hs::kIndicationByte];
  s.ring_tone = report[hs::kRingToneByte];
  return s;
}

std::string mute_light_words(uint8_t indication) {
  if (indication == hs::kIndicationMuted) return "on";
  if (indication == hs::kIndicationOff) return "off";
  return hex_number(indication) + " (unknown)";
}

std::string ring_tone_words(uint8_t ring_tone) {
  HandsetStatus s;
  s.ring_tone = ring_tone;
  // tone() is derived from ring_tone; when the two differ, the raw byte is appended so both can be
  // seen.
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
