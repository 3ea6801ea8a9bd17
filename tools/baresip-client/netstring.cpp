#include "netstring.h"

#include <cstdint>

namespace vz::sip {

namespace {

// Longer length prefixes are refused before they are read out: 9 digits is a gigabyte.
constexpr size_t kMaxDigits = 9;

}  // namespace

std::string netstring(std::string_view payload) {
  std::string out = std::to_string(payload.size());
  out += ':';
  out += payload;
  out += ',';
  return out;
}

bool NetstringReader::feed(std::string_view bytes) {
  if (failed()) return false;
  // Compact first, so the buffer holds at most one unfinished netstring and this read.
  buffer_.erase(0, start_);
  start_ = 0;
  buffer_.append(bytes);
  return true;
}

std::optional<std::string> NetstringReader::next() {
  if (failed()) return std::nullopt;
  const std::string_view rest = std::string_view(buffer_).substr(start_);
  uint64_t length = 0;
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
    if (digits == kMaxDigits) {
      fail("a netstring length of more than 9 digits");
      return std::nullopt;
    }
    length = length * 10 + static_cast<uint64_t>(rest[digits] - '0');
    ++digits;
  }
  if (digits == rest.size()) return std::nullopt;  // the length is still arriving
  if (digits == 0 || rest[digits] != ':') {
    fail("bytes that are not a netstring");
    return std::nullopt;
  }
  if (length > max_payload_) {
    fail("a netstring of " + std::to_string(length) + " bytes (at most " +
         std::to_string(max_payload_) + " are read)");
    return std::nullopt;
  }
  const size_t whole = digits + 1 + static_cast<size_t>(length) + 1;
  if (rest.size() < whole) return std::nullopt;
  if (rest[whole - 1] != ',') {
    fail("a netstring without its closing comma");
    return std::nullopt;
  }
  std::string payload(rest.substr(digits + 1, static_cast<size_t>(length)));
  start_ += whole;
  return payload;
}

void NetstringReader::fail(std::string why) {
  error_ = std::move(why);
  buffer_.clear();
  start_ = 0;
}

}  // namespace vz::sip
