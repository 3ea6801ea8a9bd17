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

// A program of the build run through the shell, its two outputs kept apart.
struct ToolRun {
  int code = -1;
  std::string out;
  std::string err;
};

// command: a program of the build and its arguments, quoted as the shell needs
// ("vzctl send 0x20001 WM_CLOSE 0 0"), or any command given by its full path
// ("/bin/bash -c ..."); standard input is empty.
ToolRun run_tool(const std::string& command);

// The first line of a text, without its line break.
std::string first_line(const std::string& text);

}  // namespace vz::test
