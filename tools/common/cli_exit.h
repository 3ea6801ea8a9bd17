// The command-line contract every Vedazaze tool keeps: --help and --version print to
// standard output and exit 0; a failed operation exits 1; a usage error is one line
// "PROGRAM: WHAT WAS WRONG" on standard error and exit 2.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <optional>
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

// Parses argv into the options a parser made by make_parser(options) fills: the options,
// with help set when --help or --version was asked for; nothing, and why, on a bad argument.
template <typename Options, typename MakeParser>
std::optional<Options> parse_into(MakeParser make_parser, int argc, const char* const* argv,
                                  std::string& error) {
  Options o;
  auto app = make_parser(o);
  try {
    app->parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
      o.help = true;
      return o;
    }
    error = e.what();
    return std::nullopt;
  }
  return o;
}

}  // namespace vz::cli
