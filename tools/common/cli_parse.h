// What the command-line parser (CLI11) threw, answered by the contract of cli_exit.h.
// Each program includes this in the one file that builds its command line, which keeps
// the parser's headers out of the others.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <string>

#include "cli_exit.h"

namespace vz::cli {

// CLI11's "--station: 1 required DIR missing" as "--station needs a value (DIR)".
inline std::string plain_words(const std::string& message) {
  const std::string needs = ": 1 required ", missing = " missing";
  size_t at = message.find(needs);
  if (at == std::string::npos || message.size() < missing.size() ||
      message.compare(message.size() - missing.size(), missing.size(), missing) != 0)
    return message;
  size_t type_at = at + needs.size();
  std::string type = message.substr(type_at, message.size() - missing.size() - type_at);
  return message.substr(0, at) + " needs a value" + (type.empty() ? "" : " (" + type + ")");
}

// Answers what CLI11 threw while parsing: help or version text on standard output
// (exit 0), or the error (or `message`, when given) on standard error (exit 2).
inline int exit_for(const CLI::App& app, const CLI::ParseError& e, std::string message = {}) {
  if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
    // --help prints the help of the command it was given to, --version the version.
    app.exit(e, std::cout, std::cerr);
    std::cout.flush();
    return kExitOk;
  }
  if (message.empty()) message = plain_words(e.what());
  std::fprintf(stderr, "%s: %s\n", app.get_name().c_str(), one_line(message).c_str());
  return kExitUsage;
}

}  // namespace vz::cli
