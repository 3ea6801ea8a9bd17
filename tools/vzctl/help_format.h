// vzctl's help text: a usage line that shows a command's whole synopsis, and a
// "Commands:" list with the synopsis of every command below the one asked about.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace vzctl {

// "hid key ID KEY [--hold MS] [--every MS]": the command's path below vzctl, its
// positionals and its options (not --help).
std::string synopsis(const CLI::App& command);

class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter();
  std::string make_usage(const CLI::App* app, std::string name) const override;
  std::string make_subcommands(const CLI::App* app, CLI::AppFormatMode mode) const override;
};

}  // namespace vzctl
