// vzctl's command line: the parser with every command, and the run that maps what
// happened to the exit codes.
#pragma once

namespace vzctl {

// Parses argv and runs the command it names; returns the exit code.
int run(int argc, char** argv);

}  // namespace vzctl
