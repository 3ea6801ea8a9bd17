// Session-change (WTS_) and power (PBT_) events by name, for raising them and for
// showing them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vzctl {

// Each event's name, in the order help lists them; a name that only stands for another
// (an alias) comes after it, so the first name of a code is the one shown.
using EventNames = std::vector<std::pair<std::string, uint32_t>>;
const EventNames& session_events();
const EventNames& power_events();

std::optional<uint32_t> event_code(const EventNames& events, const std::string& name);
// The first name of code in events; the number in hex when it has none.
std::string event_name(const EventNames& events, uint32_t code);

}  // namespace vzctl
