// What every vzctl command shares: how it fails, and the exit codes.
#pragma once

#include <string>

#include "cli_exit.h"

namespace vzctl {

// The exit codes of every command: 0, 1 the operation failed, 2 the command line was wrong.
using vz::cli::kExitFailed;
using vz::cli::kExitOk;
using vz::cli::kExitUsage;

// Thrown by a command whose operation failed: one line on stderr, exit 1.
struct Failure {
  std::string message;
};

// Thrown by a command whose arguments are wrong in a way the parser cannot see (an
// unknown message name, a pointer-carrying message): one line on stderr, exit 2.
struct UsageError {
  std::string message;
};

}  // namespace vzctl
