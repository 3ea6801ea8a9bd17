// Numbers on the command line: decimal or 0x hex, range-checked before a command runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "command_line.h"

namespace vzctl {

// A whole number in decimal or 0x hex, with a leading '-' only when min is negative;
// nothing when the text is not one or lies outside [min, max]. Negative numbers come
// back as their 64-bit two's complement.
std::optional<uint64_t> parse_number(const std::string& text, int64_t min, uint64_t max);

// A check for an option or positional: rejects anything parse_number rejects, saying
// "'TEXT' is not WHAT", and hands the number on in decimal.
Check number_in(const std::string& what, int64_t min, uint64_t max);

// The limits the commands use.
inline constexpr uint64_t kMax32 = 0xFFFFFFFF;
inline constexpr uint64_t kMax16 = 0xFFFF;
inline constexpr uint64_t kMax64 = ~uint64_t{0};
inline constexpr int64_t kMin64 = INT64_MIN;

}  // namespace vzctl
