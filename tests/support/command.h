// Running a command and reading what it prints.
#pragma once

#include <string>

namespace vz::test {

struct CommandOutcome {
  int code;  // the exit code; -1 when it did not end by exiting
  std::string out;
};

// Runs a shell command line and reads its standard output to the end.
CommandOutcome run_command(const std::string& command_line);

// text as one word of a shell command line.
std::string shell_quote(const std::string& text);

}  // namespace vz::test
