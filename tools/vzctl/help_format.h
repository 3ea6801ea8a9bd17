// vzctl's help text: a usage line that shows a command's whole synopsis, and a
// "Commands:" list with the synopsis of every command below the one asked about.
#pragma once

#include <string>
#include <vector>

#include "command_line.h"

namespace vzctl {

// "hid key ID KEY [--hold MS] [--every MS]": the command's path below vzctl, its
// positionals and its options (not --help).
std::string synopsis(const Command& command);

// The commands below `command` that do something, depth first, in the order they were
// added.
std::vector<const Command*> leaves(const Command& command);

}  // namespace vzctl
