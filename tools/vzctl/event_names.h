// Session-change (WTS_) and power (PBT_) events by name, for raising them and for
// showing them.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace vzctl {

const std::map<std::string, uint32_t>& session_events();
const std::map<std::string, uint32_t>& power_events();

// The first name of code in events; the number in hex when it has none.
std::string event_name(const std::map<std::string, uint32_t>& events, uint32_t code);

}  // namespace vzctl
