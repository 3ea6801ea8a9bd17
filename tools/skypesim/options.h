// skypesim's command line.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>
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

// The parser, filling `o`; its help text documents the verbs of standard input too.
std::unique_ptr<CLI::App> make_parser(Options& o);

// Reads argv; on a bad argument returns nothing and sets error.
std::optional<Options> parse_options(int argc, const char* const* argv, std::string& error);

}  // namespace vz::skypesim
