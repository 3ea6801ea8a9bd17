// How a command file declares its command: names, arguments, what they take and what
// runs. Only app.cpp hands the declarations to the parser, so the command files stay
// free of it; help, man page and completion are drawn from the same declarations.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vzctl {

// Checks one value before anything is stored: "" when it is good, else what is wrong
// with it. It may rewrite the value (a number in 0x hex comes out in decimal).
using Check = std::function<std::string(std::string& value)>;

// Where completion looks for an argument's values.
enum class Values : uint8_t {
  any,           // nothing to offer
  words,         // the argument's words (key names, message names, on or off)
  directory,     // a folder
  file,          // a file
  window,        // a live window handle
  hid_device,    // a HID device id
  sound_device,  // a sound device id
};

// An option (its names begin with '-') or a positional argument.
class Arg {
 public:
  Arg(std::string names, std::string description)
      : names_(std::move(names)), description_(std::move(description)) {}

  Arg& required();
  // The word help shows for the value ("MS", "FILE"); "" shows none.
  Arg& type_name(std::string name);
  Arg& description(std::string text);
  // Accepts whole numbers in [min, max], decimal or 0x hex; anything else is "'TEXT' is
  // not WHAT". It takes the place of the range check of an integer's type.
  Arg& number(const std::string& what, int64_t min, uint64_t max);
  // One more check, after the number's.
  Arg& check(Check check);
  // Offers these words to completion (the value is not held to them).
  Arg& offer(std::vector<std::string> words);
  Arg& completes(Values values);
  // The option may only be given with `other`, or never with it.
  Arg& needs(const Arg& other);
  Arg& excludes(const Arg& other);
  // Several values in one word ("--kind send,post").
  Arg& delimiter(char c);

  // Whether the command line gave it (read while the command runs).
  bool given() const { return given_ > 0; }

  const std::string& names() const { return names_; }
  const std::string& description() const { return description_; }
  const std::string& type_name() const { return type_name_; }
  bool is_positional() const { return !names_.empty() && names_[0] != '-'; }
  bool is_flag() const { return flag_; }
  bool is_required() const { return required_; }
  bool takes_many() const { return many_; }
  char delimiter() const { return delimiter_; }
  Values values() const { return values_; }
  const std::vector<std::string>& words() const { return words_; }
  // Every check of a value, in order.
  std::vector<Check> checks() const;
  const std::vector<const Arg*>& needed() const { return needs_; }
  const std::vector<const Arg*>& excluded() const { return excludes_; }
  // "--follow" and "-f" of "-f,--follow"; the name itself for a positional.
  std::vector<std::string> long_names() const;
  std::vector<std::string> short_names() const;

  // Called by the parser for each value (a flag's is empty), after the checks.
  void take(const std::string& value);

 private:
  friend class Command;

  std::string names_;
  std::string description_;
  std::string type_name_;
  bool required_ = false;
  bool flag_ = false;
  bool many_ = false;
  char delimiter_ = '\0';
  Values values_ = Values::any;
  std::vector<std::string> words_;
  Check number_check_;
  std::vector<Check> checks_;
  std::vector<const Arg*> needs_;
  std::vector<const Arg*> excludes_;
  std::function<void(const std::string&)> store_;
  int given_ = 0;
};

// What the parser stores into. An integer comes with the range check of its type unless
// the declaration gives a narrower one; a list takes the option as often as it is given.
struct Target {
  std::function<void(const std::string&)> store;
  bool many = false;
  Check number_check;  // for integers
};
Target target(std::string& text);
Target target(std::vector<std::string>& texts);
Target target(uint16_t& n);
Target target(uint32_t& n);
Target target(uint64_t& n);
Target target(int64_t& n);
Target target(std::vector<uint32_t>& numbers);
Target target(std::vector<int64_t>& numbers);

class Command {
 public:
  Command(std::string name, std::string description, Command* parent = nullptr)
      : name_(std::move(name)), description_(std::move(description)), parent_(parent) {}

  Command& command(std::string name, std::string description);
  template <typename T>
  Arg& option(std::string names, T& into, std::string description) {
    return add(std::move(names), std::move(description), target(into));
  }
  // An option whose values go to a function of the command's own.
  Arg& option(std::string names, Target into, std::string description) {
    return add(std::move(names), std::move(description), std::move(into));
  }
  Arg& flag(std::string names, bool& into, std::string description);
  // A command that only groups others: one of them must be given.
  Command& require_command();
  Command& run(std::function<void()> action);
  // A synopsis written by hand, for a command whose arguments the parser cannot show.
  Command& usage(std::string synopsis);
  Command& footer(std::string text);
  // Left out of help, man page and completion: for the build's own use.
  Command& hidden();

  const std::string& name() const { return name_; }
  const std::string& description() const { return description_; }
  const Command* parent() const { return parent_; }
  const std::vector<std::unique_ptr<Command>>& commands() const { return commands_; }
  const std::vector<std::unique_ptr<Arg>>& args() const { return args_; }
  bool needs_command() const { return needs_command_; }
  const std::function<void()>& action() const { return action_; }
  const std::string& usage() const { return usage_; }
  const std::string& footer() const { return footer_; }
  bool is_hidden() const { return hidden_; }
  // "hid key": the names below the root.
  std::string path() const;

 private:
  Arg& add(std::string names, std::string description, Target into);

  std::string name_;
  std::string description_;
  Command* parent_;
  std::vector<std::unique_ptr<Command>> commands_;
  std::vector<std::unique_ptr<Arg>> args_;
  bool needs_command_ = false;
  std::function<void()> action_;
  std::string usage_;
  std::string footer_;
  bool hidden_ = false;
};

}  // namespace vzctl
