#include "command_parts.h"

#include <map>

#include "numbers.h"

namespace vzctl {

namespace {

std::map<const CLI::App*, std::vector<std::string>>& words_by_command() {
  static std::map<const CLI::App*, std::vector<std::string>> words;
  return words;
}

std::map<const CLI::App*, std::string>& usage_by_command() {
  static std::map<const CLI::App*, std::string> usage;
  return usage;
}

}  // namespace

CLI::Option* add_window_arg(CLI::App& command, uint32_t& hwnd) {
  return command.add_option("HWND", hwnd, "the window's handle (as `vzctl windows` shows it)")
      ->required()
      ->type_name("")
      ->transform(number_in("a window handle (1 to 0xffffffff)", 1, kMax32));
}

CLI::Option* add_json_flag(CLI::App& command, bool& json) {
  return command.add_flag("--json", json, "print one JSON document with the same fields");
}

void offer_words(const CLI::App& command, std::vector<std::string> words) {
  words_by_command()[&command] = std::move(words);
}

const std::vector<std::string>& offered_words(const CLI::App& command) {
  static const std::vector<std::string> kNone;
  auto it = words_by_command().find(&command);
  return it == words_by_command().end() ? kNone : it->second;
}

void set_usage(const CLI::App& command, std::string usage) {
  usage_by_command()[&command] = std::move(usage);
}

const std::string* usage_of(const CLI::App& command) {
  auto it = usage_by_command().find(&command);
  return it == usage_by_command().end() ? nullptr : &it->second;
}

}  // namespace vzctl
