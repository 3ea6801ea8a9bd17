// The command-line contract every Vedazaze tool keeps: --help and --version print to
// standard output and exit 0; a failed operation exits 1; a usage error is one line
// "PROGRAM: WHAT WAS WRONG" on standard error and exit 2. (cli_parse.h answers the
// parser's errors by it.)
#pragma once

#include <string>

namespace vz::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// A message as one line: line breaks become spaces, trailing ones go.
inline std::string one_line(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

}  // namespace vz::cli
