// Names of the protocol's records as the log and the monitor show them ("HidAdd").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/protocol.h"

namespace vz::station {

// The unqualified name of T, taken from the compiler's own spelling of this function.
template <typename T>
constexpr std::string_view type_name() {
  std::string_view f = __PRETTY_FUNCTION__;
  size_t at = f.find("T = ");
  if (at == std::string_view::npos) return "?";
  f.remove_prefix(at + 4);
  f = f.substr(0, f.find_first_of(";]"));
  if (size_t colon = f.rfind("::"); colon != std::string_view::npos) f.remove_prefix(colon + 2);
  return f;
}

// The request of that kind by name, or its number for a kind no request has.
inline std::string request_name(uint16_t kind) {
  std::string name;
  [&]<typename... R>(proto::TypeList<R...>) {
    (void)((kind == proto::kind_of<R> ? (name = type_name<R>(), true) : false) || ...);
  }(proto::Requests{});
  return name.empty() ? "kind " + std::to_string(kind) : name;
}

}  // namespace vz::station
