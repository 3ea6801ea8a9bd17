// `reg` commands for tools (vzctl): look at and change the station's registry.
//   reg get KEY [VALUE]      one value's data, or every value of KEY as NAME<TAB>TYPE<TAB>DATA
//   reg set KEY VALUE (--dword N | --sz TEXT)   creates KEY when missing
// KEY is like HKCU\Software\X (HKCU, HKLM or the long root names). REG_SZ prints as
// its text, REG_DWORD in decimal, anything else as hex bytes; the unnamed value is
// "(default)". Errors print one line on `err`; the result is 0, 1 (not found or
// failed) or 2 (usage).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vz::registry {

// `args` are the words after "reg".
int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vz::registry

// argv[0] is "reg"; prints to stdout and stderr.
int vz_registry_cli(int argc, char** argv);
