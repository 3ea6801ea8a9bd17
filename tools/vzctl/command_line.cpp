/*
 * Implements the declarations that commands build. A Command owns its subcommands and Args; each
 * Arg records its names, checks and a store function, and Target ties a value's type to how it is
 * stored and what range it must fall in. Declarations come first, through the chained setters. The
 * parser later runs an Arg's checks, which may rewrite a number into decimal, and then calls take,
 * which counts the value and stores it.
 */
#include "command_line.h"

#include <limits>

#include "numbers.h"

namespace vzctl {

namespace {

// Splits on every comma and keeps empty pieces: 'a,,b' gives 'a', '' and 'b'.
std::vector<std::string> split_names(const std::string& names) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t comma; (comma = names.find(',', from)) != std::string::npos; from = comma + 1)
    out.push_back(names.substr(from, comma - from));
  out.push_back(names.substr(from));
  return out;
}

// A number already checked (and written in decimal) by its check.
uint64_t checked_number(const std::string& text) {
  // Runs after the number check, which leaves the value written in decimal and within range; a
  // value that still fails to parse stores 0.
  return parse_number(text, kMin64, kMax64).value_or(0);
}

template <typename T>
Check type_range() {
  constexpr auto min = std::numeric_limits<T>::min();
  constexpr auto max = std::numeric_limits<T>::max();
  // For uint16_t this reads 'a number (0 to 65535)'; max is passed as uint64_t, so uint64_t's top
  // value fits too.
  return number_in("a number (" + std::to_string(min) + " to " + std::to_string(max) + ")", min,
                   static_cast<uint64_t>(max));
}

template <typename T>
Target integer(T& n) {
  // The store keeps a reference to n, so the variable must outlive the parse.
  return {[&n](const std::string& v) { n = static_cast<T>(checked_number(v)); }, false,
          type_range<T>()};
}

template <typename T>
Target integers(std::vector<T>& list) {
  // Marked many, so every occurrence appends one more element.
  return {[&list](const std::string& v) { list.push_back(static_cast<T>(checked_number(v))); },
          true, type_range<T>()};
}

}  // namespace

Arg& Arg::required() {
  required_ = true;
  return *this;
}

Arg& Arg::type_name(std::string name) {
  type_name_ = std::move(name);
  return *this;
}

Arg& Arg::description(std::string text) {
  description_ = std::move(text);
  return *this;
}

// Replaces rather than adds to the type's range check that the Target set, so a narrower range
// takes its place.
Arg& Arg::number(const std::string& what, int64_t min, uint64_t max) {
  number_check_ = number_in(what, min, max);
  return *this;
}

Arg& Arg::check(Check check) {
  checks_.push_back(std::move(check));
  return *this;
}

Arg& Arg::offer(std::vector<std::string> words) {
  words_ = std::move(words);
  values_ = Values::words;
  return *this;
}

Arg& Arg::completes(Values values) {
  values_ = values;
  return *this;
}

Arg& Arg::needs(const Arg& other) {
  needs_.push_back(&other);
  return *this;
}

Arg& Arg::excludes(const Arg& other) {
  excludes_.push_back(&other);
  return *this;
}

Arg& Arg::delimiter(char c) {
  delimiter_ = c;
  return *this;
}

std::vector<Check> Arg::checks() const {
  std::vector<Check> all;
  // The number check comes first, so later checks see the value already in decimal.
  if (number_check_) all.push_back(number_check_);
  all.insert(all.end(), checks_.begin(), checks_.end());
  return all;
}

std::vector<std::string> Arg::long_names() const {
  std::vector<std::string> out;
  for (const std::string& n : split_names(names_))
    if (n.size() > 2 || n[0] != '-') out.push_back(n);
  return out;
}

std::vector<std::string> Arg::short_names() const {
  std::vector<std::string> out;
  for (const std::string& n : split_names(names_))
    if (n.size() == 2 && n[0] == '-') out.push_back(n);
  return out;
}

void Arg::take(const std::string& value) {
  // Counts before storing, so given() is true even for an Arg without a store function.
  ++given_;
  if (store_) store_(value);
}

Target target(std::string& text) {
  return {[&text](const std::string& v) { text = v; }, false, {}};
}

Target target(std::vector<std::string>& texts) {
  return {[&texts](const std::string& v) { texts.push_back(v); }, true, {}};
}

Target target(uint16_t& n) {
  return integer(n);
}
Target target(uint32_t& n) {
  return integer(n);
}
Target target(uint64_t& n) {
  return integer(n);
}
Target target(int64_t& n) {
  return integer(n);
}
Target target(std::vector<uint32_t>& numbers) {
  return integers(numbers);
}
Target target(std::vector<int64_t>& numbers) {
  return integers(numbers);
}

Command& Command::command(std::string name, std::string description) {
  // The children are held through unique_ptr, so the references handed out stay valid as more are
  // added; the same holds for args_.
  commands_.push_back(std::make_unique<Command>(std::move(name), std::move(description), this));
  return *commands_.back();
}

Arg& Command::add(std::string names, std::string description, Target into) {
  args_.push_back(std::make_unique<Arg>(std::move(names), std::move(description)));
  Arg& a = *args_.back();
  a.store_ = std::move(into.store);
  a.many_ = into.many;
  a.number_check_ = std::move(into.number_check);
  return a;
}

Arg& Command::flag(std::string names, bool& into, std::string description) {
  args_.push_back(std::make_unique<Arg>(std::move(names), std::move(description)));
  Arg& a = *args_.back();
  a.flag_ = true;
  // A flag's store ignores the value and only ever sets the bool to true.
  a.store_ = [&into](const std::string&) { into = true; };
  return a;
}

Command& Command::require_command() {
  needs_command_ = true;
  return *this;
}

Command& Command::run(std::function<void()> action) {
  action_ = std::move(action);
  return *this;
}

Command& Command::usage(std::string synopsis) {
  usage_ = std::move(synopsis);
  return *this;
}

Command& Command::hidden() {
  hidden_ = true;
  return *this;
}

Command& Command::footer(std::string text) {
  footer_ = std::move(text);
  return *this;
}

std::string Command::path() const {
  if (!parent_) return {};
  std::string above = parent_->path();
  // Builds the path from the root down and leaves out the root's name: 'hid' then 'key' gives 'hid
  // key'.
  return above.empty() ? name_ : above + " " + name_;
}

}  // namespace vzctl
