#include "text_out.h"

#include <cstdio>

#include "windows.h"

namespace vzctl {

namespace {

// Control characters as C escapes; with `quote`, also the backslash and the double quote.
std::string escape(std::string_view text, bool quote) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (quote && (c == '\\' || c == '"')) {
      out += '\\';
      out += c;
      continue;
    }
    switch (c) {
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
        if (u < 0x20 || u == 0x7F) {
          char b[5];
          std::snprintf(b, sizeof b, "\\x%02x", u);
          out += b;
        } else {
          out += c;
        }
    }
  }
  return out;
}

}  // namespace

std::string escaped(std::string_view text) {
  return escape(text, false);
}

std::string in_quotes(std::string_view text) {
  return "\"" + escape(text, true) + "\"";
}

namespace {

bool plain_ascii(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Converts through UTF-16; nothing when either step fails or loses a character.
std::optional<std::string> convert(const std::string& text, UINT from, UINT to, DWORD from_flags) {
  if (text.empty() || plain_ascii(text)) return text;
  int n =
      MultiByteToWideChar(from, from_flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::u16string wide(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(from, from_flags, text.data(), static_cast<int>(text.size()), wide.data(), n);
  BOOL lost = FALSE;
  BOOL* lost_ptr = to == CP_UTF8 ? nullptr : &lost;
  int m = WideCharToMultiByte(to, 0, wide.data(), n, nullptr, 0, nullptr, lost_ptr);
  if (m <= 0) return std::nullopt;
  std::string out(static_cast<size_t>(m), '\0');
  WideCharToMultiByte(to, 0, wide.data(), n, out.data(), m, nullptr, lost_ptr);
  if (lost) return std::nullopt;
  return out;
}

}  // namespace

std::string from_ansi(const std::string& text) {
  // Every byte of an ANSI page stands for something, so this only fails without a
  // converter; the bytes are then shown as they are.
  return convert(text, CP_ACP, CP_UTF8, 0).value_or(text);
}

std::optional<std::string> to_ansi(const std::string& text) {
  return convert(text, CP_UTF8, CP_ACP, MB_ERR_INVALID_CHARS);
}

std::string hex_bytes(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t v : bytes) {
    out += kDigits[v >> 4];
    out += kDigits[v & 0xF];
  }
  return out;
}

std::string hex_number(uint64_t value) {
  char b[24];
  std::snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(value));
  return b;
}

void print_json(const Json& document) {
  std::string text = document.dump(2);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

void print_json_line(const Json& document) {
  std::string text = document.dump();
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace vzctl
