// Windows command lines: one string that the started program splits into arguments
// by the C runtime's rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vz::kernel {

// Splits a command line as the C runtime does for argv:
// - the program name (first token) runs to the first space or tab outside quotes;
//   quotes in it are removed and backslashes are plain characters;
// - in later arguments 2n backslashes before a quote give n backslashes and the quote
//   opens or closes a quoted part; 2n+1 give n backslashes and a literal quote;
//   backslashes before anything else are literal; "" inside a quoted part is a
//   literal quote and the part goes on.
std::vector<std::string> split_command_line(std::string_view line);

// Quotes one argument so that split_command_line gives it back unchanged.
std::string quote_argument(std::string_view arg);

// Arguments joined by spaces, each quoted where needed.
std::string join_command_line(const std::vector<std::string>& args);

}  // namespace vz::kernel
