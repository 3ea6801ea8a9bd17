// Text helpers shared by the station and the tools: case folding for names the platform
// compares without regard to case, and control characters made visible for one-line output.
#pragma once

#include <string>
#include <string_view>

namespace vz {

// ASCII only: window class, message, property and desktop names are ASCII in practice,
// and folding other bytes would depend on a code page.
inline std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Control characters as C escapes (\n, \r, \t, else \xNN), so a text from a program or a
// client prints as one line. With `quote`, the backslash and the double quote are escaped
// too, for a text shown between double quotes.
inline std::string escape_controls(std::string_view text, bool quote = false) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (quote && (c == '\\' || c == '"')) {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7f) {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace vz
