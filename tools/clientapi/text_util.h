// Small text helpers for the client's commands: ASCII letter case, words, trimming.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vz::clientapi {

// Equal ignoring the case of ASCII letters; other bytes (UTF-8 included) compare as they are.
bool iequals(std::string_view a, std::string_view b);
std::string to_upper(std::string_view text);
// The words between spaces; runs of spaces count as one separator.
std::vector<std::string_view> split_words(std::string_view text);
std::string_view trim_right(std::string_view text);

}  // namespace vz::clientapi
