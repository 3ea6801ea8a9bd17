#include "event_names.h"

#include "text_out.h"

namespace vzctl {

const std::map<std::string, uint32_t>& session_events() {
  static const std::map<std::string, uint32_t> kEvents = {
      {"console-connect", 1}, {"console-disconnect", 2}, {"logon", 5}, {"logoff", 6}, {"lock", 7},
      {"unlock", 8}};
  return kEvents;
}

const std::map<std::string, uint32_t>& power_events() {
  static const std::map<std::string, uint32_t> kEvents = {{"suspend", 4},
                                                          {"standby", 5},
                                                          {"resumesuspend", 7},
                                                          {"resume", 7},
                                                          {"resumestandby", 8},
                                                          {"resumeautomatic", 0x12},
                                                          {"powerstatuschange", 0x0A}};
  return kEvents;
}

std::string event_name(const std::map<std::string, uint32_t>& events, uint32_t code) {
  for (const auto& [name, value] : events)
    if (value == code) return name;
  return hex_number(code);
}

}  // namespace vzctl
