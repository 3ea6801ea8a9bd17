/*
 * Helpers for commands that read their own words: reading a number, taking an option and its value
 * out of the list, and checking the word count. Each one fails by throwing Failure, which run
 * reports with exit status 1.
 */
#include "cli.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace vzctl {

uint64_t number(const std::string& text, const char* what) {
  if (text.empty()) throw Failure{std::string("missing ") + what};
  errno = 0;
  char* end = nullptr;
  // Base 0 accepts decimal, 0x hex and leading-0 octal; a negative is parsed signed and wrapped,
  // so '-1' gives 0xffffffffffffffff.
  bool negative = text[0] == '-';
  uint64_t v = negative ? static_cast<uint64_t>(std::strtoll(text.c_str(), &end, 0))
                        : std::strtoull(text.c_str(), &end, 0);
  // errno catches overflow, and *end catches trailing text such as '12x'.
  if (errno != 0 || *end != '\0') throw Failure{std::string("bad ") + what + " '" + text + "'"};
  return v;
}

bool take_option(Args& args, const std::string& name, std::string& value) {
  auto it = std::find(args.begin(), args.end(), name);
  if (it == args.end()) return false;
  if (it + 1 == args.end()) throw Failure{name + " needs a value"};
  value = *(it + 1);
  // Removes both the name and its value and leaves the other words in order.
  args.erase(it, it + 2);
  return true;
}

void need_args(const Args& args, size_t count, const char* usage) {
  if (args.size() != count) throw Failure{std::string("usage: vzctl ") + usage};
}

}  // namespace vzctl
