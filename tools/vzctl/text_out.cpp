/*
 * Formats and writes vzctl's output. It converts text between the ANSI code page and UTF-8 through
 * UTF-16, checks UTF-8, formats hex and local times, and writes lines and JSON documents to
 * standard output. print_line, and print_json_line through it, flush each line and check it with
 * check_output, so a stream of events fails as soon as standard output breaks.
 */
#include "text_out.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "cli.h"
#include "windows.h"

namespace vzctl {

std::string in_quotes(std::string_view text) {
  return "\"" + vz::escape_controls(text, true) + "\"";
}

namespace {

bool plain_ascii(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Converts through UTF-16; nothing when either step fails or loses a character.
std::optional<std::string> convert(const std::string& text, UINT from, UINT to, DWORD from_flags) {
  // Empty or pure-ASCII text is returned unchanged, without calling the converters.
  if (text.empty() || plain_ascii(text)) return text;
  int n =
      MultiByteToWideChar(from, from_flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return std::nullopt;
  // The first MultiByteToWideChar call only measured the length; this buffer receives the second,
  // filling call.
  std::u16string wide(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(from, from_flags, text.data(), static_cast<int>(text.size()), wide.data(), n);
  BOOL lost = FALSE;
  // WideCharToMultiByte requires the lost-character flag pointer to be null when converting to
  // UTF-8, so lost can only become TRUE for another code page.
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

size_t utf8_length(std::string_view text, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  // The lead byte gives the length: 0xxxxxxx is 1 byte, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx
  // is 4. A continuation byte or 0xF8 and above gives 0.
  size_t n = lead < 0x80           ? 1
             : (lead >> 5) == 0x6  ? 2
             : (lead >> 4) == 0xE  ? 3
             : (lead >> 3) == 0x1E ? 4
                                   : 0;
  if (n == 0 || i + n > text.size()) return 0;
  // The mask keeps the lead byte's payload bits: for n=2, 0x7F>>2 = 0x1F; for n=3 it is 0x0F; for
  // n=4 it is 0x07.
  uint32_t code = n == 1 ? lead : lead & (0x7Fu >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(i + k) & 0x3Fu);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
  static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  // For example, C0 80 decodes to 0, which is below 0x80, so it is rejected as overlong. ED A0 80
  // decodes to 0xD800, a surrogate, and is rejected too.
  if (code < kLeast[n] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  return n;
}

bool is_utf8(std::string_view text) {
  // Steps from one sequence to the next by its length. Empty text counts as UTF-8.
  for (size_t i = 0, n; i < text.size(); i += n)
    if ((n = utf8_length(text, i)) == 0) return false;
  return true;
}

std::string hex_bytes(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t v : bytes) {
    // High nibble first, so byte 0x1f gives "1f".
    out += kDigits[v >> 4];
    out += kDigits[v & 0xF];
  }
  return out;
}

std::string event_time(uint64_t time_us, bool short_form) {
  time_t seconds = static_cast<time_t>(time_us / 1000000);
  tm local{};
  ::localtime_r(&seconds, &local);
  char buf[32];
  size_t n = std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
  if (short_form)
    std::snprintf(buf + n, sizeof buf - n, ".%03u", static_cast<unsigned>(time_us / 1000 % 1000));
  else
    std::snprintf(buf + n, sizeof buf - n, ".%06u", static_cast<unsigned>(time_us % 1000000));
  return buf;
}

std::string hex_number(uint64_t value) {
  char b[24];
  std::snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(value));
  return b;
}

void print_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  check_output();
}

void check_output() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    // errno is saved before clearerr and strerror can change it. clearerr resets the stream's
    // error flag so the next write is judged on its own.
    const int error = errno;
    std::clearerr(stdout);
    throw Failure{std::string("cannot write the output: ") + std::strerror(error)};
  }
}

void print_json(const Json& document) {
  // Indented by 2. Unlike print_json_line, this neither flushes nor calls check_output.
  std::string text = document.dump(2);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

void print_json_line(const Json& document) {
  print_line(document.dump());
}

}  // namespace vzctl
