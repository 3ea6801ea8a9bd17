// A program of the build run through the shell, its two outputs kept apart.
#pragma once

#include <string>

namespace vz::test {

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
