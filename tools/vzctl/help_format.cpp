#include "help_format.h"

#include <sstream>

#include "command_parts.h"

namespace vzctl {

namespace {

std::string path_of(const CLI::App& command) {
  std::string path;
  for (const CLI::App* a = &command; a && a->get_parent(); a = a->get_parent())
    path = a->get_name() + (path.empty() ? "" : " " + path);
  return path;
}

std::string option_usage(const CLI::Option& o) {
  std::string word = o.get_name();
  if (o.get_positional()) {
    if (o.get_items_expected_max() > 1) word += "...";
  } else if (takes_value(o) && !o.get_type_name().empty()) {
    word += " " + o.get_type_name();
  }
  return o.get_required() ? word : "[" + word + "]";
}

// The leaves below app, depth first, in the order they were added.
void leaves(const CLI::App& app, std::vector<const CLI::App*>& out) {
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    if (sub->get_group().empty()) continue;  // hidden
    if (sub->get_subcommands([](const CLI::App*) { return true; }).empty())
      out.push_back(sub);
    else
      leaves(*sub, out);
  }
}

}  // namespace

std::string synopsis(const CLI::App& command) {
  std::string out = path_of(command);
  if (const std::string* usage = usage_of(command)) {
    size_t cut = out.rfind(' ');
    return (cut == std::string::npos ? "" : out.substr(0, cut + 1)) + *usage;
  }
  if (!command.get_subcommands([](const CLI::App*) { return true; }).empty())
    return out + (out.empty() ? "" : " ") + "COMMAND ...";
  std::vector<const CLI::Option*> positionals, options;
  for (const CLI::Option* o : command.get_options()) {
    if (o == command.get_help_ptr() || o->get_group().empty()) continue;
    (o->get_positional() ? positionals : options).push_back(o);
  }
  for (const CLI::Option* o : positionals) out += " " + option_usage(*o);
  for (const CLI::Option* o : options) out += " " + option_usage(*o);
  return out;
}

HelpFormatter::HelpFormatter() {
  column_width(34);
  label("REQUIRED", "(required)");
}

std::string HelpFormatter::make_usage(const CLI::App* app, std::string) const {
  const CLI::App* root = app;
  while (root->get_parent()) root = root->get_parent();
  std::string line = root->get_name();
  if (app->get_parent())
    line += " " + synopsis(*app);
  else
    line += " [--station DIR] COMMAND ...";
  return "Usage: " + line + "\n";
}

std::string HelpFormatter::make_subcommands(const CLI::App* app, CLI::AppFormatMode) const {
  std::vector<const CLI::App*> commands;
  leaves(*app, commands);
  if (commands.empty()) return {};
  std::string prefix = path_of(*app);
  std::stringstream out;
  out << "\nCommands:\n";
  for (const CLI::App* c : commands) {
    std::string line = synopsis(*c);
    if (!prefix.empty()) line = line.substr(prefix.size() + 1);
    CLI::detail::format_help(out, line, c->get_description(), column_width_);
  }
  return out.str();
}

}  // namespace vzctl
