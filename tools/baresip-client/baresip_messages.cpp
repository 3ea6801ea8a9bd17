#include "baresip_messages.h"

#include <nlohmann/json.hpp>

namespace vz::sip {

namespace {

using nlohmann::json;

// ctrl_tcp decodes at most 16 levels; nothing it sends nests deeper than two.
constexpr int kMaxDepth = 16;

// Nesting depth outside strings, so a deeply nested text is refused before it is parsed.
bool nests_too_deep(std::string_view text) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      if (++depth > kMaxDepth) return true;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return false;
}

std::string string_of(const json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// baresip writes the marker as true; older builds wrote "true".
bool marked(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return false;
  return (it->is_boolean() && it->get<bool>()) || (it->is_string() && *it == "true");
}

}  // namespace

std::string encode(const BaresipCommand& command) {
  json j = {{"command", command.command}};
  if (!command.params.empty()) j["params"] = command.params;
  if (!command.token.empty()) j["token"] = command.token;
  // Bytes that are not UTF-8 are replaced rather than thrown over.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<BaresipMessage> parse_message(std::string_view text, std::string& why) {
  if (nests_too_deep(text)) {
    why = "JSON nested too deep";
    return std::nullopt;
  }
  json j = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) {
    why = "not a JSON object";
    return std::nullopt;
  }
  if (marked(j, "response")) {
    BaresipResponse r;
    auto ok = j.find("ok");
    r.ok = ok != j.end() && ok->is_boolean() && ok->get<bool>();
    r.data = string_of(j, "data");
    r.token = string_of(j, "token");
    return r;
  }
  if (marked(j, "event")) {
    BaresipEvent e;
    e.type = string_of(j, "type");
    e.event_class = string_of(j, "class");
    e.id = string_of(j, "id");
    e.direction = string_of(j, "direction");
    e.peer = string_of(j, "peeruri");
    e.param = string_of(j, "param");
    return e;
  }
  why = "neither a response nor an event";
  return std::nullopt;
}

}  // namespace vz::sip
