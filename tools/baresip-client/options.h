// baresip-client's command line (and its configuration file, which takes the same options).
#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "phone.h"

namespace vz::sip {

struct Options {
  bool help = false;  // --help or --version was answered
  std::string station;
  std::string connect = "127.0.0.1:4444";
  bool start_baresip = false;
  std::string baresip_home;
  std::string baresip_program = "baresip";
  std::string baresip_modules = "/usr/lib/baresip/modules";
  std::vector<std::string> baresip_config;
  std::string dial_plan = "{number}";
  std::vector<std::string> players;
  std::vector<std::string> sources;
};

// The parser, filling `o`.
std::unique_ptr<CLI::App> make_parser(Options& o);

// Reads argv; on a bad argument returns nothing and sets error.
std::optional<Options> parse_options(int argc, const char* const* argv, std::string& error);

// The phone's settings from the options: the dial plan and the device routes, with
// "alsa,default" for the default devices unless routes for "" are given. Nothing, and
// why, when one of them is malformed.
std::optional<PhoneSettings> phone_settings(const Options& o, std::string& error);

}  // namespace vz::sip
