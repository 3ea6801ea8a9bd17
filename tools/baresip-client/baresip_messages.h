// What crosses baresip's control socket, as JSON in netstrings: commands to it, and the
// responses and events it sends back.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vz::sip {

// {"command": ..., "params": ..., "token": ...}; params and token are left out when empty.
struct BaresipCommand {
  std::string command;
  std::string params;
  std::string token;  // comes back in the response

  bool operator==(const BaresipCommand&) const = default;
};

// The answer to a command: whether baresip could run it and what it printed.
struct BaresipResponse {
  bool ok = false;
  std::string data;
  std::string token;
};

// Something that happened in baresip: "CALL_INCOMING" and the like, with the call's id,
// "incoming" or "outgoing", and the far end's address.
struct BaresipEvent {
  std::string type;
  std::string event_class;
  std::string id;
  std::string direction;
  std::string peer;
  std::string param;
};

using BaresipMessage = std::variant<BaresipResponse, BaresipEvent>;

// The JSON text of a command, every string escaped by the JSON library.
std::string encode(const BaresipCommand& command);

// One payload from the socket; nothing (and why) when it is not a response or an event.
// Fields of another type than expected read as missing.
std::optional<BaresipMessage> parse_message(std::string_view json, std::string& why);

}  // namespace vz::sip
