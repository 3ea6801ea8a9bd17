/*
 * Checks split_command_line against a table of lines and the arguments each one must give. Quoting
 * follows Windows: the first argument takes quotes only as grouping and takes backslashes as they
 * are, while later arguments follow the backslash-before-quote rules and treat "" inside quotes as
 * a quote. It also checks that whatever join_command_line builds splits back into the same
 * arguments, and that quote_argument leaves plain arguments alone.
 */
#include "kernel/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vz::kernel {
namespace {

struct SplitCase {
  const char* line;
  std::vector<std::string> args;
};

class SplitCommandLine : public ::testing::TestWithParam<SplitCase> {};

// The line is printed on failure so a failing case shows which input it came from.
TEST_P(SplitCommandLine, GivesTheArguments) {
  EXPECT_EQ(split_command_line(GetParam().line), GetParam().args) << GetParam().line;
}

// The backslash cases trace one rule. An even run before a quote is halved and the quote then
// opens or closes, so a\\"b c" gives a\b c. An odd run is halved down and keeps one literal quote,
// so a\\\"b gives a\"b. A run that is not followed by a quote stays as it was typed.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCommandLine,
    ::testing::Values(
        SplitCase{"", {}}, SplitCase{"   \t ", {}}, SplitCase{"prog", {"prog"}},
        SplitCase{"  prog   a  b\tc ", {"prog", "a", "b", "c"}},
        // The program name: quotes only group, backslashes are plain.
        SplitCase{R"("C:\Program Files\x.exe" a)", {R"(C:\Program Files\x.exe)", "a"}},
        SplitCase{R"(C:\dir\x.exe\ a)", {R"(C:\dir\x.exe\)", "a"}},
        SplitCase{R"(a"b c"d e)", {"ab cd", "e"}}, SplitCase{R"(p "a b" c)", {"p", "a b", "c"}},
        SplitCase{R"(p "" x)", {"p", "", "x"}},
        SplitCase{R"(p a\\b)", {"p", R"(a\\b)"}},        // backslashes before no quote
        SplitCase{R"(p a\"b)", {"p", R"(a"b)"}},         // 1 backslash: literal quote
        SplitCase{R"(p a\\"b c")", {"p", R"(a\b c)"}},   // 2: one backslash, quote opens
        SplitCase{R"(p a\\\"b)", {"p", R"(a\"b)"}},      // 3: one backslash and a quote
        SplitCase{R"(p "a\\" b)", {"p", R"(a\)", "b"}},  // 2 before the closing quote
        SplitCase{R"(p "C:\dir\\")", {"p", R"(C:\dir\)"}},
        SplitCase{R"(p "a""b" c)", {"p", R"(a"b)", "c"}},  // "" inside quotes: a quote
        SplitCase{R"(p "a""b c")", {"p", R"(a"b c)"}},     // ... and the quoted part goes on
        SplitCase{R"(p """)", {"p", R"(")"}},
        SplitCase{R"(p "a b)", {"p", "a b"}},  // unclosed quote runs to the end
        SplitCase{R"(p shell32.dll,Control_RunDLL mmsys.cpl,,2)",
                  {"p", "shell32.dll,Control_RunDLL", "mmsys.cpl,,2"}}));

TEST(QuoteArgument, SplitGivesEveryArgumentBack) {
  const std::vector<std::string> args = {"C:\\Program Files\\x.exe",
                                         "plain",
                                         "",
                                         "two words",
                                         "tab\there",
                                         "a\"b",
                                         "trailing\\",
                                         "trailing space\\",
                                         "\\\\server\\share\\",
                                         "\"quoted\"",
                                         "back\\\\\"slash",
                                         "mmsys.cpl,,2"};
  // Each argument needs some quoting or escaping to come back whole, for example a trailing
  // backslash that would otherwise escape the closing quote join_command_line adds.
  EXPECT_EQ(split_command_line(join_command_line(args)), args) << join_command_line(args);
}

TEST(QuoteArgument, LeavesPlainArgumentsAlone) {
  EXPECT_EQ(quote_argument("RudSearchMode"), "RudSearchMode");
  EXPECT_EQ(quote_argument(R"(C:\a\b)"), R"(C:\a\b)");
  // A space forces quotes, and an empty argument becomes a pair of quotes because otherwise it
  // would vanish when the line is split.
  EXPECT_EQ(quote_argument("a b"), R"("a b")");
  EXPECT_EQ(quote_argument(""), R"("")");
}

}  // namespace
}  // namespace vz::kernel
