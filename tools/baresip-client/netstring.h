// Netstrings, the framing of baresip's control socket: "LENGTH:BYTES," with LENGTH in
// decimal digits.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vz::sip {

std::string netstring(std::string_view payload);

// Cuts a byte stream into netstring payloads. A stream that breaks the framing, or
// announces a payload over the bound, cannot be read on: the reader stays failed.
class NetstringReader {
 public:
  explicit NetstringReader(size_t max_payload) : max_payload_(max_payload) {}

  // Adds bytes read from the stream; false once the stream is broken.
  bool feed(std::string_view bytes);
  // The next whole payload, if one has arrived.
  std::optional<std::string> next();
  bool failed() const { return !error_.empty(); }
  // Why the stream is broken; empty while it is not.
  const std::string& error() const { return error_; }

 private:
  void fail(std::string why);

  size_t max_payload_;
  std::string buffer_;
  size_t start_ = 0;  // where the next netstring begins in buffer_
  std::string error_;
};

}  // namespace vz::sip
