// What the command-line parser (CLI11) threw, answered by the contract of cli_exit.h.
// Each program includes this in the one file that builds its command line, which keeps
// the parser's headers out of the others.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli_exit.h"

namespace vz::cli {

namespace detail {

inline bool starts_with(const std::string& text, const std::string& head) {
  return text.compare(0, head.size(), head) == 0;
}
inline bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The words of "a b c", in the reverse order (CLI11 lists what it did not expect last
// first).
inline std::vector<std::string> reversed_words(const std::string& text) {
  std::vector<std::string> words;
  size_t from = 0;
  for (size_t space; (space = text.find(' ', from)) != std::string::npos; from = space + 1)
    words.insert(words.begin(), text.substr(from, space - from));
  words.insert(words.begin(), text.substr(from));
  return words;
}

}  // namespace detail

// CLI11's wording as the tools' own: "--station: 1 required DIR missing" as "--station
// needs a value (DIR)", "The following argument was not expected: --bogus" as "unknown
// option '--bogus'".
inline std::string plain_words(const std::string& message) {
  using detail::ends_with;
  using detail::starts_with;
  const std::string needs = ": 1 required ", missing = " missing";
  if (size_t at = message.find(needs); at != std::string::npos && ends_with(message, missing)) {
    size_t type_at = at + needs.size();
    std::string type = message.substr(type_at, message.size() - missing.size() - type_at);
    return message.substr(0, at) + " needs a value" + (type.empty() ? "" : " (" + type + ")");
  }
  for (const std::string extras :
       {"The following argument was not expected: ", "The following arguments were not expected: "})
    if (starts_with(message, extras)) {
      std::vector<std::string> words = detail::reversed_words(message.substr(extras.size()));
      const std::string& first = words.front();
      if (first.size() > 1 && first[0] == '-') return "unknown option '" + first + "'";
      return "unexpected argument '" + first + "'";
    }
  if (size_t at = message.find(": At Most 1 required but received "); at != std::string::npos)
    return message.substr(0, at) + " may be given once only";
  if (ends_with(message, ": Should be true/false or a number") ||
      ends_with(message, ": too many inputs for a flag"))
    return message.substr(0, message.rfind(':')) + " takes no value";
  return message;
}

// A check for a directory option: an empty value would quietly mean the usual one.
inline CLI::Validator non_empty_dir() {
  return CLI::Validator(
      [](std::string& dir) -> std::string {
        return dir.empty() ? "a directory is needed, not ''" : "";
      },
      "", "");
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
