/*
 * Checks and reshapes command words: user statuses and keys are matched against fixed tables with
 * iequals, repeated names get numbers, and a leading "#id" tag is split off a command and later
 * put back in front of its first reply. split_tag and tag_reply work as a pair, since the tag
 * taken from the command is the one handed to tag_reply.
 */
#include "api_words.h"

#include <algorithm>

namespace vz::clientapi {

namespace {

constexpr std::string_view kUserStatuses[] = {"UNKNOWN", "ONLINE", "OFFLINE",   "SKYPEME",  "AWAY",
                                              "NA",      "DND",    "INVISIBLE", "LOGGEDOUT"};
constexpr std::string_view kNamedKeys[] = {"UP",    "DOWN",   "YES",     "NO",
                                           "SKYPE", "PAGEUP", "PAGEDOWN"};

}  // namespace

std::optional<std::string_view> canonical_user_status(std::string_view text) {
  for (std::string_view s : kUserStatuses) {
    // Returns the table's spelling, not the caller's: "dnd" gives "DND".
    if (iequals(s, text)) return s;
  }
  return std::nullopt;
}

bool valid_key(std::string_view key) {
  // A single character must be an ASCII letter or digit, #, * or +; anything longer must match a
  // named key.
  if (key.size() == 1) {
    char c = key[0];
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '#' ||
           c == '*' || c == '+';
  }
  return std::any_of(std::begin(kNamedKeys), std::end(kNamedKeys),
                     [&](std::string_view k) { return iequals(k, key); });
}

bool valid_dtmf(std::string_view code) {
  return code.size() == 1 &&
         ((code[0] >= '0' && code[0] <= '9') || code[0] == '#' || code[0] == '*');
}

bool istarts_with(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && iequals(text.substr(0, start.size()), start);
}

std::vector<std::string> numbered(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (size_t i = 0; i < names.size(); ++i) {
    // Counts the equal names before position i, so for "Mic", "mic", "Mic" the repeats are 0, 1, 2
    // and the results "Mic", "mic (2)", "Mic (3)".
    const auto repeats = std::count_if(names.begin(), names.begin() + static_cast<long>(i),
                                       [&](const std::string& n) { return iequals(n, names[i]); });
    out.push_back(repeats ? names[i] + " (" + std::to_string(repeats + 1) + ")" : names[i]);
  }
  return out;
}

Tagged split_tag(std::string_view text) {
  if (text.empty() || text[0] != '#') return {{}, text};
  size_t space = text.find(' ');
  // "#7" alone gives tag "#7" and an empty command; otherwise the tag ends at the first space,
  // which belongs to neither part.
  if (space == std::string_view::npos) return {text, {}};
  return {text.substr(0, space), text.substr(space + 1)};
}

void tag_reply(std::string_view tag, Texts& out) {
  // Only the first reply carries the tag; with no replies nothing is added.
  if (!tag.empty() && !out.empty()) out[0] = std::string(tag) + " " + out[0];
}

}  // namespace vz::clientapi
