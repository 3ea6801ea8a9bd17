/*
 * Writes a Json value as text. Objects keep their members in the order they were added. Strings
 * are escaped, with bytes that are not UTF-8 replaced. Reals always carry a fraction or an
 * exponent. A negative indent gives one line; any other puts each item on its own line, indented
 * by depth times indent spaces.
 */
#include "json_value.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "text_out.h"

namespace vzctl {

namespace {

void write_string(std::string& out, std::string_view text) {
  out += '"';
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char b[8];
          std::snprintf(b, sizeof b, "\\u%04x", static_cast<unsigned>(c));
          out += b;
          break;
        }
        // These branches move i themselves and continue past the shared ++i.
        size_t n = utf8_length(text, i);
        if (n == 0) {
          out += "\xEF\xBF\xBD";  // U+FFFD for a byte that is not UTF-8
          ++i;
          continue;
        }
        out.append(text.substr(i, n));
        i += n;
        continue;
    }
    ++i;
  }
  out += '"';
}

void write_real(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out += "null";  // JSON has no infinity or NaN
    return;
  }
  char b[32];
  // to_chars writes the shortest text that reads back as the same double. For example, 5 gives
  // "5", which becomes "5.0", while "1e+20" is left as it is.
  auto [end, ec] = std::to_chars(b, b + sizeof b, d);
  std::string_view text(b, static_cast<size_t>(end - b));
  out += text;
  // A whole number stays a number with a fraction: 5.0, not 5.
  if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

void new_line(std::string& out, int indent, int depth) {
  if (indent < 0) return;
  out += '\n';
  out.append(static_cast<size_t>(indent * depth), ' ');
}

}  // namespace

Json::Json(std::initializer_list<Member> members) : kind_(Kind::object), members_(members) {}

// Members are searched in order and the first match is returned. The reference returned is
// invalidated when a later member is added to this object.
Json& Json::operator[](std::string_view key) {
  if (kind_ == Kind::null) kind_ = Kind::object;
  for (Member& m : members_)
    if (m.first == key) return m.second;
  members_.emplace_back(std::string(key), Json());
  return members_.back().second;
}

void Json::push_back(Json value) {
  if (kind_ == Kind::null) kind_ = Kind::array;
  items_.push_back(std::move(value));
}

// Members this object already has are overwritten where they stand, and new ones are appended. A
// null becomes an object.
void Json::update(const Json& other) {
  for (const Member& m : other.members_) (*this)[m.first] = m.second;
}

std::string Json::dump(int indent) const {
  std::string out;
  write(out, indent, 0);
  return out;
}

void Json::write(std::string& out, int indent, int depth) const {
  switch (kind_) {
    case Kind::null:
      out += "null";
      return;
    case Kind::boolean:
      // A boolean is kept in int_ as 1 or 0.
      out += int_ ? "true" : "false";
      return;
    case Kind::integer:
      out += std::to_string(int_);
      return;
    case Kind::unsigned_integer:
      out += std::to_string(uint_);
      return;
    case Kind::real:
      write_real(out, real_);
      return;
    case Kind::string:
      write_string(out, text_);
      return;
    case Kind::array:
      // Empty containers stay as [] or {} even when indenting.
      if (items_.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      for (size_t i = 0; i < items_.size(); ++i) {
        if (i) out += ',';
        new_line(out, indent, depth + 1);
        items_[i].write(out, indent, depth + 1);
      }
      new_line(out, indent, depth);
      out += ']';
      return;
    case Kind::object:
      if (members_.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      for (size_t i = 0; i < members_.size(); ++i) {
        if (i) out += ',';
        new_line(out, indent, depth + 1);
        write_string(out, members_[i].first);
        // The space after the colon appears only when indenting.
        out += indent < 0 ? ":" : ": ";
        members_[i].second.write(out, indent, depth + 1);
      }
      new_line(out, indent, depth);
      out += '}';
      return;
  }
}

}  // namespace vzctl
