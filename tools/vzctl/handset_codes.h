// The handset's codes as vzctl shows and takes them: key names, and the status report
// the bridge writes (mute light and ring tone), in words. The codes themselves are the
// bridge's own (vedazaze/dialbridge.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vzctl {

// A key name (answer, hangup, mute, up, down, 0 to 9, star, hash, ringtone, skype, mode,
// volup, voldown; letter case ignored) or a code from 0 to 255.
std::optional<uint8_t> key_code(const std::string& name_or_code);
std::vector<std::string> key_names();
// What a key code is called: "answer", "5", "none" for 0 (no key down), else its number.
std::string key_words(uint8_t code);
// The key an input report carries, when it is long enough to carry one.
std::optional<uint8_t> key_in(const std::vector<uint8_t>& report);

// An output report read as a status report.
struct HandsetStatus {
  bool is_status = false;  // byte 1 is 0x40 and the report is long enough
  uint8_t indication = 0;  // byte 2: 6 lights the mute light, 0 puts it out
  uint8_t ring_tone = 0;   // byte 3
  // The tone is chosen by the low two bits; the bridge carries the upper bits along.
  uint8_t tone() const { return ring_tone & 0x03; }
};
HandsetStatus read_status(const std::vector<uint8_t>& report);

// "on", "off", or "0x03 (unknown)".
std::string mute_light_words(uint8_t indication);
// "2", or "3 (byte 0x83)" when the upper bits are set.
std::string ring_tone_words(uint8_t ring_tone);
// "mute light on, ring tone 2"; "not a status report (...)" for other reports.
std::string status_words(const HandsetStatus& status);

}  // namespace vzctl
