// Pieces the command files share when they declare their arguments.
#pragma once

#include <cstdint>

#include "command_line.h"

namespace vzctl {

// A positional window handle (1 to 0xFFFFFFFF).
Arg& add_window_arg(Command& command, uint32_t& hwnd);
// --json: the command prints one JSON document instead of lines.
Arg& add_json_flag(Command& command, bool& json);
// --timeout MS: how long to wait for a window's answer (kDefaultSendTimeoutMs).
Arg& add_timeout_option(Command& command, uint32_t& timeout_ms);

}  // namespace vzctl
