/*
 * Attaches arguments that several commands share and returns each Arg so callers can chain more
 * settings. The arguments are a required window handle (1 to kMax32) that completes from the
 * station's windows, a --timeout in milliseconds, and a --json flag.
 */
#include "command_parts.h"

#include "numbers.h"
#include "station_link.h"

namespace vzctl {

Arg& add_window_arg(Command& command, uint32_t& hwnd) {
  return command.option("HWND", hwnd, "the window's handle (as `vzctl windows` shows it)")
      .required()
      .number("a window handle (1 to 0xffffffff)", 1, kMax32)
      .completes(Values::window);
}

Arg& add_timeout_option(Command& command, uint32_t& timeout_ms) {
  // The default is set before the option is declared, so it stands when --timeout is not given.
  timeout_ms = kDefaultSendTimeoutMs;
  return command
      .option("--timeout", timeout_ms,
              "give up after MS milliseconds (25000; 0 waits as long as it\ntakes), or at once "
              "when the receiver hangs")
      .type_name("MS")
      .number("a time in milliseconds (0 to 4294967295)", 0, kMax32);
}

Arg& add_json_flag(Command& command, bool& json) {
  return command.flag("--json", json, "print one JSON document with the same fields");
}

}  // namespace vzctl
