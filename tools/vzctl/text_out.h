// How vzctl writes what it found: one item per line, texts escaped so a line break in a
// title cannot split an item, and JSON documents for --json.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json_value.h"
#include "protocol/text.h"

namespace vzctl {

// Between double quotes, with control characters, backslash and quote escaped.
std::string in_quotes(std::string_view text);

// Text in the machine's ANSI code page (titles, classes, registry strings) as UTF-8.
std::string from_ansi(const std::string& text);
// UTF-8 from the command line in the ANSI code page; nothing when a character has no
// place there or the text is not UTF-8.
std::optional<std::string> to_ansi(const std::string& text);

// The length of the UTF-8 sequence at text[i], or 0 when the bytes there are not one.
size_t utf8_length(std::string_view text, size_t i);
bool is_utf8(std::string_view text);

std::string hex_bytes(const std::vector<uint8_t>& bytes);
// "07:40:01.123456" (to milliseconds when short), local time, of microseconds since 1970.
std::string event_time(uint64_t time_us, bool short_form = false);
std::string hex_number(uint64_t value);  // 0x1f

// One line on standard output, flushed: for streams of events. Fails (Failure) when
// standard output cannot be written.
void print_line(const std::string& line);
// Fails when something written to standard output did not get there (a full disk).
void check_output();

// One JSON document, indented, on standard output.
void print_json(const Json& document);
// One JSON document on one line, flushed: for streams of events.
void print_json_line(const Json& document);

}  // namespace vzctl
