/*
 * Holds the session and power event tables as function-local statics, built on first call, and
 * maps between names and codes by a linear search in table order. So for a code with several
 * names, the first one listed wins.
 */
#include "event_names.h"

#include "text_out.h"

namespace vzctl {

const EventNames& session_events() {
  static const EventNames kEvents = {
      {"console-connect", 1}, {"console-disconnect", 2}, {"lock", 7}, {"logoff", 6}, {"logon", 5},
      {"unlock", 8}};
  return kEvents;
}

const EventNames& power_events() {
  // "resume" shares code 7 with "resumesuspend" and is listed after it, so
  // event_name(power_events(), 7) gives "resumesuspend".
  static const EventNames kEvents = {{"powerstatuschange", 0x0A},
                                     {"resumeautomatic", 0x12},
                                     {"resumestandby", 8},
                                     {"resumesuspend", 7},
                                     {"standby", 5},
                                     {"suspend", 4},
                                     {"resume", 7}};
  return kEvents;
}

std::optional<uint32_t> event_code(const EventNames& events, const std::string& name) {
  for (const auto& [known, code] : events)
    if (known == name) return code;
  return std::nullopt;
}

std::string event_name(const EventNames& events, uint32_t code) {
  for (const auto& [name, value] : events)
    if (value == code) return name;
  return hex_number(code);
}

}  // namespace vzctl
