// Window messages by name: the standard ones the programs use, the two programs' private
// ones, the built-in controls' (BM_GETCHECK, TBM_GETPOS, CB_GETCURSEL, ...), and the names
// the programs register. Letter case is ignored, and NAME+N adds N
// (WM_USER+5).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "windows.h"

namespace vzctl {

// The number of a standard or private message name; nothing for other names.
std::optional<UINT> message_number(const std::string& name);

// Whether the programs register this name (RegisterWindowMessageA), such as
// "SkypeControlAPIAttach".
bool is_registered_name(const std::string& name);

// The standard or private name of a number, or "" (for lists and later for monitoring).
std::string message_name(UINT msg);

// Every name above, for completion and help.
std::vector<std::string> known_message_names();

}  // namespace vzctl
