// Reading the client's texts: the five-token split, comparisons and call numbers.
#include "tokens.h"

#include <gtest/gtest.h>

#include "main.h"

namespace vz::bridge {
namespace {

struct SplitCase {
  std::string text;
  std::vector<std::string> tokens;
};

TEST(SplitTokens, Table) {
  const SplitCase cases[] = {
      {"", {}},
      {" ", {}},
      {"CALLS", {"CALLS"}},
      {"CALLS ", {"CALLS"}},
      {"CALL 12 STATUS INPROGRESS", {"CALL", "12", "STATUS", "INPROGRESS"}},
      {"CALL  12 STATUS", {"CALL"}},  // a doubled space ends the split
      {" CALL 12", {}},               // so does a leading one
      {"CALLS 1, 2, 3, 4, 5", {"CALLS", "1,", "2,", "3,", "4,"}},
      {"A B C D E F G", {"A", "B", "C", "D", "E"}},
      {"A\tB C", {"A\tB", "C"}},                // only the space separates
      {"MUTE\r\n", {"MUTE"}},                   // control characters are trimmed
      {"X \x01\x02 Y", {"X"}},                  // a piece of blanks only ends the split
      {"\xA0\xFF \xE9", {"\xA0\xFF", "\xE9"}},  // bytes above 0x7F are not blanks
  };
  for (const SplitCase& c : cases) {
    TTokens t = SplitTokens(c.text);
    std::vector<std::string> got(t.t.begin(), t.t.begin() + t.n);
    EXPECT_EQ(got, c.tokens) << c.text;
    for (int i = t.n; i < 5; ++i) EXPECT_EQ(t.t[static_cast<size_t>(i)], "") << c.text;
  }
}

TEST(Text, CaseRules) {
  EXPECT_TRUE(SameText("calls", "CALLS"));
  EXPECT_TRUE(SameText("UserStatus", "USERSTATUS"));
  EXPECT_FALSE(SameText("CALL", "CALLS"));
  EXPECT_FALSE(SameText("\xE9", "\xC9"));  // letters a to z only
  EXPECT_EQ(UpperCaseAZ("incoming_pstn \xE9"), "INCOMING_PSTN \xE9");
}

TEST(Text, CallNumbers) {
  const std::pair<const char*, int32_t> good[] = {{"12", 12},
                                                  {"0012", 12},
                                                  {"-5", -5},
                                                  {"+7", 7},
                                                  {"2147483647", INT32_MAX},
                                                  {"-2147483648", INT32_MIN}};
  for (auto [s, v] : good) EXPECT_EQ(StrToInt32(s), v) << s;
  for (const char* s : {"", "-", "abc", "12x", "1 2", "2147483648", "-2147483649",
                        "99999999999999999999999", "0x10", "\xE9"})
    EXPECT_THROW(StrToInt32(s), EConvertError) << s;
}

}  // namespace
}  // namespace vz::bridge
