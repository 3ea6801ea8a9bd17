/*
 * Turns a "HOST:PORT" string into a socket address for baresip's control socket and refuses any
 * host that is not loopback. The port must be 1 to 65535 in plain digits. Brackets are removed and
 * "localhost" becomes 127.0.0.1. The host is then tried as IPv4 (first octet 127) and then as IPv6
 * (::1).
 */
#include "loopback_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>
#include <cstring>

namespace vz::sip {

std::optional<LoopbackAddress> parse_loopback_address(std::string_view text, std::string& why) {
  // The last colon, so the colons inside an IPv6 host stay in it: "[::1]:4444" gives host "[::1]"
  // and port "4444".
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    why = "'" + std::string(text) + "' is not HOST:PORT";
    return std::nullopt;
  }
  std::string host(text.substr(0, colon));
  const std::string_view port_text = text.substr(colon + 1);
  unsigned port = 0;
  auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // from_chars accepts no sign and no empty text. The whole port text must be consumed, so "44x"
  // is refused.
  if (ec != std::errc() || end != port_text.data() + port_text.size() || port == 0 ||
      port > 65535) {
    why = "'" + std::string(port_text) + "' is not a port";
    return std::nullopt;
  }
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  if (host == "localhost") host = "127.0.0.1";

  LoopbackAddress a;
  // Kept as given, because the config's ctrl_tcp_listen line uses it verbatim.
  a.text = std::string(text);
  a.port = static_cast<uint16_t>(port);
  in_addr v4{};
  in6_addr v6{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
    if ((ntohl(v4.s_addr) >> 24) != 127) {
      why = host + " is not a loopback address: baresip's control socket has no password";
      return std::nullopt;
    }
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(a.port);
    sin.sin_addr = v4;
    std::memcpy(&a.storage, &sin, sizeof sin);
    a.length = sizeof sin;
  } else if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    if (!IN6_IS_ADDR_LOOPBACK(&v6)) {
      why = host + " is not a loopback address: baresip's control socket has no password";
      return std::nullopt;
    }
    sockaddr_in6 sin6{};
    sin6.sin6_family = AF_INET6;
    sin6.sin6_port = htons(a.port);
    sin6.sin6_addr = v6;
    std::memcpy(&a.storage, &sin6, sizeof sin6);
    a.length = sizeof sin6;
  } else {
    why = "'" + host + "' is not an address of this machine's loopback (127.0.0.1, ::1)";
    return std::nullopt;
  }
  a.host = host;
  return a;
}

}  // namespace vz::sip
