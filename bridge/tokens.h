// Reading the client's texts: tokens, comparisons and numbers as the parser needs them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vz::bridge {

// At most five tokens; a doubled or leading space ends the split, and a fifth token ends
// at the next space.
struct TTokens {
  std::array<std::string, 5> t;
  int n = 0;
};
TTokens SplitTokens(const std::string& text);

// Equal regardless of letter case (A to Z only; other bytes compare as they are).
bool SameText(const std::string& a, const std::string& b);
// Letters a to z made upper case; every other byte unchanged.
std::string UpperCaseAZ(std::string s);
// A decimal number with an optional sign that fits in 32 signed bits; anything else
// raises EConvertError.
int32_t StrToInt32(const std::string& s);

}  // namespace vz::bridge
