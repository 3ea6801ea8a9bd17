/*
 * Builds the CLI11 parser for skypesim's command line and binds each option straight into a field
 * of the caller's Options. The description and the footer listing the standard-input verbs are
 * what --help prints. parse_options hands make_parser to cli::parse_into, which yields the filled
 * Options or an error text.
 */
#include "options.h"

#include "cli_exit.h"

#ifndef VZ_VERSION
// Used when the build gives no version, so --version still prints a line.
#define VZ_VERSION "unknown"
#endif

namespace vz::skypesim {

namespace {

// The text --help prints above the options, telling the operator what the client announces,
// answers and prints.
constexpr const char* kDescription =
    "A softphone client speaking the desktop API over window messages. It announces itself\n"
    "(attach status 0x8001), answers a discovery with status 1 then 0 (or 2 when refusing),\n"
    "and prints every text it receives as '<- TEXT' and every text it sends as '-> TEXT'.\n"
    "The first line is 'skypesim: window 0x...', its API window. Commands are taken only from\n"
    "the window that attached last, and the replies go to it.";

// Set as the parser's footer, so --help ends with the verb list and the exit codes; the raw string
// keeps its layout, including the leading newline that parts it from the options.
constexpr const char* kVerbs = R"(
Each line on standard input is sent as it is to the attached program, except these verbs,
each acknowledged with a line 'skypesim: VERB LINE: ok' or 'skypesim: VERB LINE: error':
  .ring [ID] [TYPE]      a call arrives (INCOMING_PSTN, the default, or INCOMING_P2P) or is
                         placed (OUTGOING_PSTN, OUTGOING_P2P); ID defaults to a new number
  .answer ID             the user answers the incoming call ID, or the far end answers the
                         outgoing call ID
  .end ID                the call ID ends (CALL ID STATUS FINISHED)
  .refuse on             refuse commands: WM_COPYDATA is answered 0 and not carried out
  .refuse attach         answer the next discoveries with status 2 (refused)
  .refuse off            accept commands and attach again
  .userstatus STATUS     the user's status changes (ONLINE, AWAY, DND, ...)
  .mute on|off           the user mutes or unmutes the call in progress
  .other NAME            from now on, a SET AUDIO_OUT, AUDIO_IN or RINGER of a device whose
                         name begins with NAME selects another device instead, and the reply
                         and later GETs name that one (as a client that keeps its own choice)
  .other off             devices are set as named again
  .quit                  end skypesim (so does the end of input, without --stay)

Exit status: 0 when it ended by .quit or the end of input, 1 when it could not start
(no station, no window), 2 for a usage error.
)";

}  // namespace

// Every option writes through a reference into o, so o must outlive any parse made with the
// returned App.
std::unique_ptr<CLI::App> make_parser(Options& o) {
  auto app = std::make_unique<CLI::App>(kDescription, "skypesim");
  // In CLI11 a version flag prints this line and ends the parse, as --help does.
  app->set_version_flag("--version", "skypesim (Vedazaze) " VZ_VERSION);
  app->add_option("--station", o.station,
                  "use the station in DIR (default: $VEDAZAZE_STATION or the usual one)")
      ->type_name("DIR");
  // Each --device appends one name to o.devices in the order given; when the list stays empty, the
  // station's devices are followed.
  app->add_option("--device", o.devices,
                  "a sound device the client knows (repeatable; replaces the station's wave "
                  "output and input devices, which it follows otherwise as they come and go; "
                  "a repeated name is known as 'NAME (2)')")
      ->type_name("NAME")
      ->allow_extra_args(false);  // one name per --device
  // Present sets refuse_attach to true; when absent, the field keeps its default of false.
  app->add_flag("--refuse-attach", o.refuse_attach,
                "answer discoveries with status 2 (refused) until '.refuse off'");
  app->add_flag("--stay", o.stay, "keep running when standard input ends (only '.quit' ends it)");
  app->footer(kVerbs);
  return app;
}

// Delegates to cli::parse_into, with make_parser as the way to bind a fresh Options.
std::optional<Options> parse_options(int argc, const char* const* argv, std::string& error) {
  return cli::parse_into<Options>(make_parser, argc, argv, error);
}

}  // namespace vz::skypesim
