// Pieces the command files share when they declare their arguments.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>
#include <vector>

namespace vzctl {

// A positional window handle (1 to 0xFFFFFFFF).
CLI::Option* add_window_arg(CLI::App& command, uint32_t& hwnd);
// --json: the command prints one JSON document instead of lines.
CLI::Option* add_json_flag(CLI::App& command, bool& json);

// Whether an option takes a value (flags take none).
inline bool takes_value(const CLI::Option& o) {
  return o.get_expected_max() > 0;
}

// Words bash completion offers for a command's positionals (key names, message names).
void offer_words(const CLI::App& command, std::vector<std::string> words);
const std::vector<std::string>& offered_words(const CLI::App& command);

// A synopsis written by hand, for commands whose arguments the parser cannot show.
void set_usage(const CLI::App& command, std::string usage);
const std::string* usage_of(const CLI::App& command);

}  // namespace vzctl
