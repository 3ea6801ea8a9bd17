// Text between the system's ANSI code page, in which the panel holds device names, and
// UTF-8, in which the client reads and writes them.
#pragma once

#include <string>

namespace vz::panel {

std::string AnsiToUtf8(const std::string& text);
std::string Utf8ToAnsi(const std::string& text);

}  // namespace vz::panel
