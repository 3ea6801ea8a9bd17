#include "app.h"

#include <cstdio>
#include <cstdlib>

#include "cli.h"
#include "cli_exit.h"
#include "commands.h"
#include "help_format.h"

#ifndef VZ_VERSION
#define VZ_VERSION "unknown"
#endif

namespace vzctl {

namespace {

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

void add_commands(CLI::App& app) {
  add_station_commands(app);
  add_windows_command(app);
  add_window_commands(app);
  add_message_commands(app);
  add_tray_command(app);
  add_menu_commands(app);
  CLI::App& hid = add_hid_commands(app);
  add_hid_key_command(hid);
  add_hid_report_commands(hid);
  CLI::App& sound = add_sound_commands(app);
  add_sound_list_command(sound);
  add_sound_watch_command(sound);
  add_event_commands(app);
  add_reg_commands(app);
  add_log_command(app);
  add_monitor_command(app);
  add_completion_command(app);
}

const CLI::App* deepest_parsed(const CLI::App* app) {
  for (const CLI::App* sub : app->get_subcommands())
    if (sub->parsed()) return deepest_parsed(sub);
  return app;
}

// CLI11 says only "A subcommand is required"; name the word that was not a command.
std::string explain(const CLI::App& app, const CLI::ParseError& e) {
  if (std::string(e.what()) != "A subcommand is required") return {};
  const CLI::App* at = deepest_parsed(&app);
  std::string where = at == &app ? "" : at->get_name() + " ";
  std::vector<std::string> rest = app.remaining();
  if (!rest.empty() && !rest.front().empty() && rest.front()[0] != '-')
    return "unknown " + where + "command '" + rest.front() + "'";
  return where + "needs a command (see vzctl " + where + "--help)";
}

}  // namespace

std::unique_ptr<CLI::App> make_app() {
  auto app = std::make_unique<CLI::App>(
      "Look into and drive a Vedazaze station: its windows and messages, HID and sound\n"
      "devices, session and power events, tray and registry.",
      "vzctl");
  app->formatter(std::make_shared<HelpFormatter>());
  app->fallthrough();  // --station may stand after the command too
  app->require_subcommand(1);
  app->set_version_flag("--version", "vzctl (Vedazaze) " VZ_VERSION);
  app->add_option_function<std::string>(
         "--station", [](const std::string& dir) { ::setenv("VEDAZAZE_STATION", dir.c_str(), 1); },
         "the station's directory")
      ->type_name("DIR");
  add_commands(*app);
  app->footer(kFooter);  // after the commands, so only vzctl --help shows it
  return app;
}

int run(int argc, char** argv) {
  // Looking into a station never starts one.
  ::setenv("VZ_NO_AUTOSTART", "1", 1);
  auto app = make_app();
  try {
    app->parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return vz::cli::exit_for(*app, e, explain(*app, e));
  } catch (const Failure& f) {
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
