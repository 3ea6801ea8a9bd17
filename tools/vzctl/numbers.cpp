#include "numbers.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace vzctl {

std::optional<uint64_t> parse_number(const std::string& text, int64_t min, uint64_t max) {
  bool negative = !text.empty() && text[0] == '-';
  std::string digits = negative ? text.substr(1) : text;
  // strtoull would take spaces, a sign of its own and octal; only plain digits or 0x.
  bool hex = digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
  std::string body = hex ? digits.substr(2) : digits;
  if (body.empty()) return std::nullopt;
  for (char c : body)
    if (!(hex ? std::isxdigit(static_cast<unsigned char>(c))
              : std::isdigit(static_cast<unsigned char>(c))))
      return std::nullopt;
  errno = 0;
  uint64_t magnitude = std::strtoull(body.c_str(), nullptr, hex ? 16 : 10);
  if (errno == ERANGE) return std::nullopt;
  if (!negative) {
    if (magnitude > max || (min > 0 && magnitude < static_cast<uint64_t>(min))) return std::nullopt;
    return magnitude;
  }
  // -magnitude must not fall below min (INT64_MIN's magnitude is 2^63).
  if (min >= 0 || magnitude > static_cast<uint64_t>(-(min + 1)) + 1) return std::nullopt;
  return ~magnitude + 1;
}

Check number_in(const std::string& what, int64_t min, uint64_t max) {
  return [what, min, max](std::string& text) -> std::string {
    auto v = parse_number(text, min, max);
    if (!v) return "'" + text + "' is not " + what;
    text = std::to_string(*v);
    return {};
  };
}

}  // namespace vzctl
