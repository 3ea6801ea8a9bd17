// "kernel32.dll" and "user32.dll" are not files: they are this library. Each has a
// fixed module handle and an export table from name to our implementation.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "wintypes.h"

namespace vz::kernel {

// The handle of a built-in module named `file_name` ("KERNEL32.DLL", "user32.dll",
// ...; letter case ignored), or null.
HMODULE builtin_module(std::string_view file_name);

// The built-in module's file name ("kernel32.dll"), or empty when `module` is none.
std::string_view builtin_name(HMODULE module);

// The address an export of a built-in module resolves to, or null when the module
// does not export the name (or the profile leaves it out, or it is not implemented).
void* builtin_export(HMODULE module, std::string_view name);

// Every name a built-in module exports, whether implemented yet or not.
std::vector<std::string> builtin_export_names(HMODULE module);

}  // namespace vz::kernel
