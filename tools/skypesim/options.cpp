#include "options.h"

#include <string_view>

namespace vz::skypesim {

const char kUsage[] =
    "usage: skypesim [--station DIR] [--device NAME]... [--refuse-attach] [--stay]\n"
    "\n"
    "A softphone client speaking the desktop API over window messages. It announces itself\n"
    "(attach status 0x8001), answers a discovery with status 1 then 0 (or 2 when refusing),\n"
    "and prints every text it receives as '<- TEXT' and every text it sends as '-> TEXT'.\n"
    "The first line is 'skypesim: window 0x...', its API window. Commands are taken only from\n"
    "the window that attached last, and the replies go to it.\n"
    "\n"
    "  --station DIR     use the station in DIR (default: $VEDAZAZE_STATION or the usual one)\n"
    "  --device NAME     a sound device the client knows (repeatable; replaces the defaults\n"
    "                    'USB Audio Device' and 'High Definition Audio Device')\n"
    "  --refuse-attach   answer discoveries with status 2 (refused) until '.refuse off'\n"
    "  --stay            keep running when standard input ends (only '.quit' ends it)\n"
    "\n"
    "Each line on standard input is sent as it is to the attached program, except these verbs,\n"
    "each acknowledged with a line 'skypesim: VERB LINE: ok' or 'skypesim: VERB LINE: error':\n"
    "  .ring [ID] [TYPE]      a call arrives (INCOMING_PSTN, the default, or INCOMING_P2P) or is\n"
    "                         placed (OUTGOING_PSTN, OUTGOING_P2P); ID defaults to a new number\n"
    "  .answer ID             the user answers the incoming call ID, or the far end answers the\n"
    "                         outgoing call ID\n"
    "  .end ID                the call ID ends (CALL ID STATUS FINISHED)\n"
    "  .refuse on             refuse commands: WM_COPYDATA is answered 0 and not carried out\n"
    "  .refuse attach         answer the next discoveries with status 2 (refused)\n"
    "  .refuse off            accept commands and attach again\n"
    "  .userstatus STATUS     the user's status changes (ONLINE, AWAY, DND, ...)\n"
    "  .mute on|off           the user mutes or unmutes the call in progress\n"
    "  .quit                  end skypesim (so does the end of input, without --stay)\n";

std::optional<Options> parse_options(int argc, const char* const* argv, std::string& error) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--refuse-attach") {
      o.refuse_attach = true;
    } else if (arg == "--stay") {
      o.stay = true;
    } else if (arg == "--station" && has_value) {
      o.station = argv[++i];
    } else if (arg == "--device" && has_value) {
      o.devices.emplace_back(argv[++i]);
    } else if (arg == "--station" || arg == "--device") {
      error = std::string(arg) + " needs a value";
      return std::nullopt;
    } else {
      error = "unknown argument '" + std::string(arg) + "'";
      return std::nullopt;
    }
  }
  return o;
}

}  // namespace vz::skypesim
