/*
 * Turns a command into help text: a synopsis made of its path followed by its positionals and then
 * its options, and the visible commands below it that have no subcommands of their own, gathered
 * depth first.
 */
#include "help_format.h"

namespace vzctl {

namespace {

std::string arg_usage(const Arg& a) {
  std::string word = a.long_names().empty() ? a.names() : a.long_names().front();
  if (a.is_positional()) {
    if (a.takes_many()) word += "...";
  } else if (!a.is_flag() && !a.type_name().empty()) {
    word += " " + a.type_name();
  }
  return a.is_required() ? word : "[" + word + "]";
}

void add_leaves(const Command& command, std::vector<const Command*>& out) {
  for (const auto& sub : command.commands()) {
    // A hidden command is skipped together with everything below it.
    if (sub->is_hidden()) continue;
    if (sub->commands().empty())
      out.push_back(sub.get());
    else
      add_leaves(*sub, out);
  }
}

}  // namespace

std::string synopsis(const Command& command) {
  std::string out = command.path();
  if (!command.usage().empty()) {
    // A set usage takes the place of the path's last word: path "hid key" with usage "key ID"
    // gives "hid key ID".
    size_t cut = out.rfind(' ');
    return (cut == std::string::npos ? "" : out.substr(0, cut + 1)) + command.usage();
  }
  if (!command.commands().empty()) return out + (out.empty() ? "" : " ") + "COMMAND ...";
  for (const auto& a : command.args())
    if (a->is_positional()) out += " " + arg_usage(*a);
  for (const auto& a : command.args())
    if (!a->is_positional()) out += " " + arg_usage(*a);
  return out;
}

std::vector<const Command*> leaves(const Command& command) {
  std::vector<const Command*> out;
  add_leaves(command, out);
  return out;
}

}  // namespace vzctl
