// Shared pieces of vzctl's commands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vzctl {

using Args = std::vector<std::string>;

// Thrown by a command to end with a one-line error and a non-zero exit.
struct Failure {
  std::string message;
};

// Parses a number in decimal or 0x hex; fails with a message naming what it is.
uint64_t number(const std::string& text, const char* what);
// Takes "--name VALUE" out of args; returns false when absent.
bool take_option(Args& args, const std::string& name, std::string& value);
void need_args(const Args& args, size_t count, const char* usage);

int cmd_start(Args args);
int cmd_stop(Args args);
int cmd_windows(Args args);
int cmd_send(Args args);
int cmd_post(Args args);
int cmd_copydata(Args args);
int cmd_text(Args args);
int cmd_tray(Args args);
int cmd_hid(Args args);
int cmd_session(Args args);
int cmd_power(Args args);

}  // namespace vzctl
