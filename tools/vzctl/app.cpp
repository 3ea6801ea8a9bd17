// vzctl's command line: the declarations of every command handed to the parser (CLI11
// is included here and nowhere else in vzctl), help in vzctl's shape, and what happened
// mapped to the exit codes.
#include "app.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "cli.h"
#include "cli_parse.h"
#include "commands.h"
#include "help_format.h"
#include "text_out.h"

#ifndef VZ_VERSION
// Used when the build gives no version, so --version still prints a line.
#define VZ_VERSION "unknown"
#endif

namespace vzctl {

namespace {

// The exit codes listed here are kExitOk, kExitFailed and kExitUsage, as run returns them from its
// catch clauses.
constexpr const char* kFooter = R"(
Every command also takes --station DIR: the station's directory (default
$VEDAZAZE_STATION, else $XDG_RUNTIME_DIR/vedazaze, else /tmp/vedazaze-UID). vzctl never
starts a station except by `vzctl start`. `vzctl COMMAND --help` describes a command.

Numbers are decimal or 0x hex. Texts are shown in UTF-8 with control characters
escaped (\n, \x1b), so each item is one line; in quoted texts \" and \\ are escaped too.

Exit status:
  0  success
  1  the operation failed (no station, no such window or device, refused)
  2  usage error (unknown command or option, missing or bad argument)
)";

// The hid and sound groups are returned so that their subcommands can be declared beneath them
// rather than on the root.
void add_commands(Command& root) {
  add_station_commands(root);
  add_status_command(root);
  add_windows_command(root);
  add_window_commands(root);
  add_message_commands(root);
  add_tray_command(root);
  add_menu_commands(root);
  Command& hid = add_hid_commands(root);
  add_hid_key_command(hid);
  add_hid_report_commands(hid);
  add_hid_record_commands(hid);
  Command& sound = add_sound_commands(root);
  add_sound_list_command(sound);
  add_sound_watch_command(sound);
  add_event_commands(root);
  add_reg_commands(root);
  add_log_command(root);
  add_monitor_command(root);
  add_completion_command(root);
  add_man_page_command(root);
}

using CommandOf = std::map<const CLI::App*, const Command*>;

// Replaces CLI11's usage line and command list with ones drawn from the Command declarations,
// finding each CLI::App through the map Builder fills; at() throws for an App missing from it.
class HelpFormatter : public CLI::Formatter {
 public:
  explicit HelpFormatter(const CommandOf& commands) : commands_(commands) {
    // A help row's left column is 34 wide; in CLI11's format, a longer synopsis moves its
    // description to the next line.
    column_width(34);
    label("REQUIRED", "(required)");
  }

  std::string make_usage(const CLI::App* app, std::string) const override {
    const Command& command = *commands_.at(app);
    std::string line = "vzctl ";
    // The root shows a fixed synopsis; every other command's comes from synopsis(), which reads
    // its declaration.
    line += command.parent() ? synopsis(command) : "[--station DIR] COMMAND ...";
    return "Usage: " + line + "\n";
  }

  std::string make_subcommands(const CLI::App* app, CLI::AppFormatMode) const override {
    const Command& command = *commands_.at(app);
    // With no commands below, no Commands section is printed at all.
    std::vector<const Command*> below = leaves(command);
    if (below.empty()) return {};
    std::string prefix = command.path();
    std::stringstream out;
    out << "\nCommands:\n";
    for (const Command* c : below) {
      std::string line = synopsis(*c);
      // Strips this command's path and the following space: under 'hid', the row 'hid key ...'
      // reads 'key ...'.
      if (!prefix.empty()) line = line.substr(prefix.size() + 1);
      CLI::detail::format_help(out, line, c->description(), column_width_);
    }
    return out.str();
  }

 private:
  // Refers to App's command_of, which lives as long as the parser that owns this formatter.
  const CommandOf& commands_;
};

// All checks of an argument as one step of the parser that may rewrite the value.
CLI::Validator validator_of(const Arg& a) {
  // Runs the checks in order, and the first non-empty message becomes the parse error; a rewritten
  // value goes on to the next check and then to the option's callback.
  return CLI::Validator(
      [checks = a.checks()](std::string& value) -> std::string {
        for (const Check& check : checks)
          if (std::string why = check(value); !why.empty()) return why;
        return {};
      },
      "", "");
}

// Hands one command and everything below it to the parser.
class Builder {
 public:
  explicit Builder(CommandOf& commands) : commands_(commands) {}

  // The App is mapped first so the formatter can find it; needs and excludes are linked only once
  // every option of this command exists.
  void build(Command& command, CLI::App& app) {
    commands_[&app] = &command;
    std::map<const Arg*, CLI::Option*> option_of;
    for (const auto& a : command.args()) option_of[a.get()] = add(*a, app);
    for (const auto& a : command.args()) {
      // at() throws if a needed or excluded Arg is not one of this command's own, since only those
      // are in option_of.
      for (const Arg* other : a->needed()) option_of[a.get()]->needs(option_of.at(other));
      for (const Arg* other : a->excluded()) option_of[a.get()]->excludes(option_of.at(other));
    }
    for (const auto& sub : command.commands()) {
      CLI::App& below = *app.add_subcommand(sub->name(), sub->description());
      // In CLI11 an empty group hides a subcommand from help while it still parses.
      if (sub->is_hidden()) below.group("");
      build(*sub, below);
    }
    // With no subcommand, CLI11 reports 'A subcommand is required', which explain rewrites.
    if (command.needs_command()) app.require_subcommand(1);
    if (command.action()) app.callback(command.action());
    if (!command.footer().empty()) app.footer(command.footer());
  }

 private:
  static CLI::Option* add(Arg& a, CLI::App& app) {
    // A flag's callback passes an empty value to take; disable_flag_override makes '--flag=value'
    // an error, which explain turns into 'takes no value'.
    if (a.is_flag())
      return app
          .add_flag_callback(
              a.names(), [&a] { a.take({}); }, a.description())
          ->disable_flag_override();
    CLI::Option* o = app.add_option(
        a.names(),
        [&a](const CLI::results_t& values) {
          for (const std::string& v : values) a.take(v);
          return true;
        },
        a.description());
    o->type_name(a.type_name());
    // A many-valued option takes several words after one name, each passed to take; the others
    // take exactly one.
    o->type_size(1);
    o->expected(a.takes_many() ? CLI::detail::expected_max_vector_size : 1);
    if (a.is_required()) o->required();
    // With a delimiter, 'send,post' becomes two values before the checks and take.
    if (a.delimiter()) o->delimiter(a.delimiter());
    if (!a.checks().empty()) o->transform(validator_of(a));
    return o;
  }

  CommandOf& commands_;
};

// Follows the parsed subcommands down to the last one reached, so an error can name that command.
const CLI::App* deepest_parsed(const CLI::App* app) {
  for (const CLI::App* sub : app->get_subcommands())
    if (sub->parsed()) return deepest_parsed(sub);
  return app;
}

// CLI11 says only "A subcommand is required"; name the word that was not a command.
std::string explain(const CLI::App& app, const CLI::ParseError& e) {
  // CLI11 ends this message with the flag's name, possibly without dashes; 'stay' becomes '--stay'
  // and 'q' becomes '-q'.
  const std::string what = e.what(), override_said = " was given a disallowed flag override";
  if (what.size() > override_said.size() &&
      what.compare(what.size() - override_said.size(), override_said.size(), override_said) == 0) {
    std::string name = what.substr(0, what.size() - override_said.size());
    if (name[0] != '-') name = (name.size() == 1 ? "-" : "--") + name;
    return name + " takes no value";
  }
  if (what != "A subcommand is required") return {};
  const CLI::App* at = deepest_parsed(&app);
  std::string where = at == &app ? "" : at->get_name() + " ";
  std::vector<std::string> rest = app.remaining();
  // A leftover word starting with '-' and longer than one character was an unknown option; a lone
  // '-' is reported as a command instead.
  if (!rest.empty() && rest.front().size() > 1 && rest.front()[0] == '-')
    return "unknown option '" + rest.front() + "'";
  if (!rest.empty() && !rest.front().empty())
    return "unknown " + where + "command '" + rest.front() + "'";
  // With no leftover word a group came without a subcommand: 'vzctl hid' gives 'hid needs a
  // command (see vzctl hid --help)'.
  return where + "needs a command (see vzctl " + where + "--help)";
}

// The declarations and the parser made of them, which calls into them.
struct App {
  // Declared before command_of and parser, so it is built first and parser can read its
  // description.
  Command root{"vzctl",
               "Look into and drive a Vedazaze station: its windows and messages, HID and sound\n"
               "devices, session and power events, tray and registry."};
  CommandOf command_of;
  CLI::App parser{root.description(), "vzctl"};

  App() {
    // The formatter keeps a reference to command_of, which Builder fills below before any help is
    // made.
    parser.formatter(std::make_shared<HelpFormatter>(command_of));
    parser.fallthrough();  // --station may stand after the command too
    parser.set_version_flag("--version", "vzctl (Vedazaze) " VZ_VERSION);
    // The station is chosen before any command runs.
    Target station{
        [](const std::string& dir) { ::setenv("VEDAZAZE_STATION", dir.c_str(), 1); }, false, {}};
    root.option("--station", std::move(station), "the station's directory")
        .type_name("DIR")
        .check([](std::string& dir) -> std::string {
          // An empty value would quietly mean the usual station.
          return dir.empty() ? "a directory is needed, not ''" : "";
        })
        .completes(Values::directory);
    root.require_command();
    add_commands(root);
    Builder(command_of).build(root, parser);
    parser.footer(kFooter);  // after the commands, so only vzctl --help shows it
  }
};

}  // namespace

int run(int argc, char** argv) {
  // Looking into a station never starts one, and is not logged there.
  ::setenv("VZ_NO_AUTOSTART", "1", 1);
  ::setenv("VZ_QUIET_CONNECT", "1", 1);
  App app;
  try {
    app.parser.parse(argc, argv);
    check_output();
  } catch (const CLI::ParseError& e) {
    // In CLI11, help and version requests also arrive as ParseError, so exit_for handles them too.
    return vz::cli::exit_for(app.parser, e, explain(app.parser, e));
  } catch (const Failure& f) {
    // Flushing stdout first puts a command's partial output ahead of the message when both go to
    // one place.
    std::fflush(stdout);
    std::fprintf(stderr, "vzctl: %s\n", vz::cli::one_line(f.message).c_str());
    return kExitFailed;
  } catch (const UsageError& u) {
    std::fflush(stdout);
    std::fprintf(stderr, "vzctl: %s\n", vz::cli::one_line(u.message).c_str());
    return kExitUsage;
  }
  std::fflush(stdout);
  return kExitOk;
}

}  // namespace vzctl
