// vzctl's command line: the parser with every command, and the run that maps what
// happened to the exit codes.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>

namespace vzctl {

std::unique_ptr<CLI::App> make_app();

// Parses argv and runs the command it names; returns the exit code.
int run(int argc, char** argv);

}  // namespace vzctl
