// skypesim's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vz::skypesim {

struct Options {
  bool help = false;                 // --help or --version was answered
  bool refuse_attach = false;        // answer discoveries with status 2
  bool stay = false;                 // keep running when standard input ends
  std::string station;               // "" for the usual station
  std::vector<std::string> devices;  // known sound devices; empty for the station's
};

// Reads argv into `o` for the program. Nothing when it should go on; else the code it
// ends with: 0 after printing the help or version (which documents the verbs of standard
// input too), 2 after printing a usage error.
std::optional<int> read_command_line(int argc, char** argv, Options& o);

// Reads argv; on a bad argument returns nothing and sets error.
std::optional<Options> parse_options(int argc, const char* const* argv, std::string& error);

}  // namespace vz::skypesim
