/*
 * Defines baresip-client's command-line options with CLI11 and turns them into phone settings.
 * make_parser binds each option to a field of the caller's Options, so parsing fills that struct.
 * phone_settings then checks the dial plan, parses every --player and --source route over a
 * default "" route, and rejects --baresip-config values with line breaks.
 */
#include "options.h"

#include "cli_exit.h"

#ifndef VZ_VERSION
// Used when the build does not define a version.
#define VZ_VERSION "unknown"
#endif

namespace vz::sip {

namespace {

constexpr const char* kDescription =
    "The client's desktop API over window messages, carried to and from baresip, a SIP\n"
    "softphone, through its control socket (the ctrl_tcp module). It owns the client's API\n"
    "window, announces itself (attach status 0x8001) and answers a discovery with status 1\n"
    "then 0; baresip's calls become the client's calls, and the attached program's commands\n"
    "answer, end, hold and mute them, send DTMF tones, dial a number typed on the keypad\n"
    "and choose the sound devices. It prints every text it receives as '<- TEXT', every\n"
    "text it sends as '-> TEXT', every command to baresip as '=> COMMAND' and every call\n"
    "event from baresip as '<= EVENT'. The first line is 'baresip-client: window 0x...'.";

constexpr const char* kFooter = R"(
baresip runs on its own (with ctrl_tcp loaded and listening on the --connect address), or
with --start-baresip as ours: its configuration is written to --baresip-home at each start
and its SIP account is read from the file 'accounts' there, one line such as
  <sip:alice@sip.example.org>;auth_pass=SECRET
The file is made (mode 0600, in a folder of mode 0700) with only comments when missing.

Sound devices are the station's, as the client lists them; --player and --source say which
baresip device each leads to, e.g. --player 'USB Audio Device=alsa,plughw:CARD=Device'.
The name '' is the system's default device (both default to alsa,default). A device
without a route is refused as one the client cannot use (ERROR 50).

Every option may also stand in a file given with --config, one 'name = value' per line
(repeatable ones as name = ["a", "b"]).

Exit status: 0 when it ended on SIGTERM or SIGINT, 1 when it could not start (no station,
no window, no folder for baresip), 2 for a usage error.
)";

}  // namespace

std::unique_ptr<CLI::App> make_parser(Options& o) {
  auto app = std::make_unique<CLI::App>(kDescription, "baresip-client");
  app->set_version_flag("--version", "baresip-client (Vedazaze) " VZ_VERSION);
  // A file given with --config supplies the same options as the command line.
  app->set_config("--config", "", "read options from FILE (name = value per line)");
  app->add_option("--station", o.station,
                  "use the station in DIR (default: $VEDAZAZE_STATION or the usual one)")
      ->type_name("DIR");
  app->add_option("--connect", o.connect,
                  "baresip's control socket, on this machine's loopback (default 127.0.0.1:4444)")
      ->type_name("HOST:PORT");
  app->add_flag("--start-baresip", o.start_baresip,
                "start baresip with a configuration of our own, and again when it ends");
  app->add_option("--baresip-home", o.baresip_home,
                  "the private folder of the baresip we start (default "
                  "$XDG_CONFIG_HOME/vedazaze/baresip)")
      ->type_name("DIR");
  app->add_option("--baresip", o.baresip_program, "the baresip program to start (default baresip)")
      ->type_name("PROGRAM");
  app->add_option("--baresip-modules", o.baresip_modules,
                  "where baresip's modules are (default /usr/lib/baresip/modules)")
      ->type_name("DIR");
  // One value per occurrence; repeating the option adds lines.
  app->add_option("--baresip-config", o.baresip_config,
                  "one more line for the configuration of the baresip we start (repeatable)")
      ->type_name("LINE")
      ->allow_extra_args(false);
  app->add_option("--dial-plan", o.dial_plan,
                  "what a number typed on the keypad is dialled as; {number} stands for it "
                  "(default {number}: baresip completes it with its account's domain)")
      ->type_name("URI");
  app->add_option("--player", o.players,
                  "the baresip device a playback device leads to, for the call and the "
                  "ringer (repeatable)")
      ->type_name("NAME=DRIVER,DEVICE")
      ->allow_extra_args(false);
  app->add_option("--source", o.sources,
                  "the baresip device a recording device leads to (repeatable)")
      ->type_name("NAME=DRIVER,DEVICE")
      ->allow_extra_args(false);
  app->footer(kFooter);
  return app;
}

std::optional<Options> parse_options(int argc, const char* const* argv, std::string& error) {
  return cli::parse_into<Options>(make_parser, argc, argv, error);
}

std::optional<PhoneSettings> phone_settings(const Options& o, std::string& error) {
  PhoneSettings s;
  // Without {number} every number typed would dial the same URI.
  if (o.dial_plan.find("{number}") == std::string::npos) {
    error = "--dial-plan '" + o.dial_plan + "' has no {number}";
    return std::nullopt;
  }
  s.dial_plan = o.dial_plan;
  // Players and sources are handled by the same code, with the option name used in the error.
  for (auto [texts, routes, option] :
       {std::tuple{&o.players, &s.players, "--player"}, {&o.sources, &s.sources, "--source"}}) {
    // Added first, so a later "" route from the command line replaces it through add.
    routes->add({"", "alsa,default"});
    for (const std::string& text : *texts) {
      std::string why;
      auto route = DeviceRoutes::parse(text, why);
      if (!route) {
        error = std::string(option) + ": " + why;
        return std::nullopt;
      }
      // A later route for the same name replaces an earlier one.
      routes->add(*route);
    }
  }
  for (const std::string& line : o.baresip_config) {
    // Each value is written to the config as a single line, so an embedded CR or LF would add
    // lines that were never asked for.
    if (line.find_first_of("\r\n") != std::string::npos) {
      error = "--baresip-config takes one line at a time";
      return std::nullopt;
    }
  }
  return s;
}

}  // namespace vz::sip
