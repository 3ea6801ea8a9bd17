// The address of baresip's control socket. The socket takes commands from whoever
// connects, without a password, so only an address of this machine's loopback is taken.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vz::sip {

struct LoopbackAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
  std::string text;  // as given: "127.0.0.1:4444", "[::1]:4444"
  std::string host;  // "127.0.0.1", "::1"
  uint16_t port = 0;
};

// "HOST:PORT" with HOST an address in 127.0.0.0/8, "::1" in brackets, or "localhost";
// nothing, and why, for anything else.
std::optional<LoopbackAddress> parse_loopback_address(std::string_view text, std::string& why);

}  // namespace vz::sip
