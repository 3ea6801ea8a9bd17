/*
 * Reads the client's texts without locale rules: pieces between single spaces are trimmed of
 * blanks, case folding touches only a to z, and numbers must be plain signed decimals.
 */
#include "tokens.h"

#include "main.h"

namespace vz::bridge {

namespace {

// Every control byte counts as blank, so tabs and line ends are trimmed from each token.
bool is_blank(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

std::string trimmed(const std::string& piece) {
  size_t begin = 0, end = piece.size();
  while (begin < end && is_blank(piece[begin])) ++begin;
  while (end > begin && is_blank(piece[end - 1])) --end;
  return piece.substr(begin, end - begin);
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

TTokens SplitTokens(const std::string& text) {
  TTokens tokens;
  size_t pos = 0;
  while (tokens.n < 5) {
    size_t space = text.find(' ', pos);
    std::string piece =
        trimmed(text.substr(pos, space == std::string::npos ? std::string::npos : space - pos));
    // A piece of blanks only also ends the split: in "A \t B" the second piece trims to empty, so
    // only "A" is kept.
    if (piece.empty()) break;
    tokens.t[static_cast<size_t>(tokens.n++)] = std::move(piece);
    if (space == std::string::npos) break;
    pos = space + 1;
  }
  return tokens;
}

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

std::string UpperCaseAZ(std::string s) {
  for (char& c : s) c = upper(c);
  return s;
}

int32_t StrToInt32(const std::string& s) {
  size_t i = 0;
  bool negative = false;
  // No blanks are skipped, so " 5" fails, and a lone sign fails at the next check.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) throw EConvertError("'" + s + "' is not a valid integer value");
  int64_t value = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') throw EConvertError("'" + s + "' is not a valid integer value");
    value = value * 10 + (s[i] - '0');
    // Stopping at 2147483648 keeps the sum from overflowing on long input and still lets
    // "-2147483648" through; an unsigned "2147483648" fails the check below.
    if (value > int64_t{INT32_MAX} + 1) throw EConvertError("'" + s + "' is out of range");
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) throw EConvertError("'" + s + "' is out of range");
  return static_cast<int32_t>(value);
}

}  // namespace vz::bridge
