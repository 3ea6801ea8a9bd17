#include "command_parts.h"

#include "numbers.h"

namespace vzctl {

Arg& add_window_arg(Command& command, uint32_t& hwnd) {
  return command.option("HWND", hwnd, "the window's handle (as `vzctl windows` shows it)")
      .required()
      .number("a window handle (1 to 0xffffffff)", 1, kMax32)
      .completes(Values::window);
}

Arg& add_json_flag(Command& command, bool& json) {
  return command.flag("--json", json, "print one JSON document with the same fields");
}

}  // namespace vzctl
