// What the window side relies on without a station: reading and building text blocks,
// printing them as one line each, and the command line.
#include <gtest/gtest.h>

#include <cstring>

#include "options.h"
#include "protocol/text.h"
#include "vedazaze/copydata_text.h"

namespace vz::skypesim {

namespace {

// Wraps a buffer and a byte count in a block whose other fields stay zero, so each case below
// varies only the pointer and the length.
COPYDATASTRUCT block_of(void* data, DWORD size) {
  COPYDATASTRUCT b{};
  b.lpData = data;
  b.cbData = size;
  return b;
}

TEST(BlockText, ReadsUpToTheFirstNulAndNeverPastCbData) {
  char text[] = "GET MUTE\0tail";
  char unterminated[] = {'C', 'A', 'L', 'L', 'S', 'X', 'X'};
  char high[] = "AUDIO_OUT H\xC3\xA9\xFF";
  COPYDATASTRUCT whole = block_of(text, sizeof text);
  // Only 5 of the 7 bytes are in the block and none of them is a NUL, so reading must stop at
  // cbData and give "CALLS", not "CALLSXX".
  COPYDATASTRUCT cut = block_of(unterminated, 5);
  COPYDATASTRUCT empty = block_of(text, 0);
  COPYDATASTRUCT no_data = block_of(nullptr, 10);
  // text + 8 is the NUL that ends "GET MUTE", so this block holds a lone terminator and reads as
  // empty.
  COPYDATASTRUCT nul_only = block_of(text + 8, 1);
  COPYDATASTRUCT bytes = block_of(high, sizeof high);

  EXPECT_EQ(copydata_text(&whole), "GET MUTE");
  EXPECT_EQ(copydata_text(&cut), "CALLS");
  EXPECT_EQ(copydata_text(&empty), "");
  EXPECT_EQ(copydata_text(&no_data), "");
  EXPECT_EQ(copydata_text(&nul_only), "");
  EXPECT_EQ(copydata_text(nullptr), "");
  // Bytes above 0x7F, including one that is not valid UTF-8, come back byte for byte.
  EXPECT_EQ(copydata_text(&bytes), "AUDIO_OUT H\xC3\xA9\xFF");
}

TEST(TextBlock, CarriesTheTextAndOneNul) {
  CopyDataText text("CALLS 25, 56");
  const COPYDATASTRUCT& b = text.block();
  EXPECT_EQ(b.dwData, 0u);
  // Twelve characters plus the terminator: cbData counts the NUL.
  ASSERT_EQ(b.cbData, 13u);
  EXPECT_EQ(std::memcmp(b.lpData, "CALLS 25, 56", 13), 0);  // the 13th byte is the NUL
  // The block reached through lparam() reads back as the same text through copydata_text, the way
  // a receiving window would read it.
  EXPECT_EQ(copydata_text(text.lparam()), "CALLS 25, 56");

  CopyDataText empty("");
  // Empty text still sends one byte, the NUL, rather than a zero-length block.
  EXPECT_EQ(empty.block().cbData, 1u);
  EXPECT_EQ(static_cast<const char*>(empty.block().lpData)[0], '\0');
}

TEST(EscapeControls, ControlBytesAreEscapedEverythingElseKept) {
  struct Case {
    std::string_view text;
    bool quote;
    std::string_view shown;
  };
  const Case cases[] = {
      {"CALL 5 STATUS RINGING", false, "CALL 5 STATUS RINGING"},
      {"a\nb\r\tc\x7F\x1b", false, "a\\nb\\r\\tc\\x7f\\x1b"},
      {"p\xC3\xA9riph\xC3\xA9rique", false, "p\xC3\xA9riph\xC3\xA9rique"},
      {"say \"hi\" \\ bye", false, "say \"hi\" \\ bye"},
      {"say \"hi\" \\ bye", true, "say \\\"hi\\\" \\\\ bye"},
  };
  // Without quote, only control bytes are escaped, as \n, \r, \t or lowercase \xNN (0x7F gives
  // \x7f); UTF-8 letters, quotes and backslashes pass unchanged. With quote, '"' and '\' are
  // escaped as well.
  for (const Case& c : cases) EXPECT_EQ(escape_controls(c.text, c.quote), c.shown) << c.text;
}

struct OptionsCase {
  std::vector<const char*> args;
  bool ok;
  bool refuse_attach;
  bool stay;
  std::string station;
  std::vector<std::string> devices;
};

class CommandLine : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(CommandLine, Parses) {
  const OptionsCase& c = GetParam();
  // argv[0] is the program name, so the case's arguments start at index 1, as on a real command
  // line.
  std::vector<const char*> argv{"skypesim"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  std::string error;
  auto o = parse_options(static_cast<int>(argv.size()), argv.data(), error);
  // A failed parse must also leave a message in error, checked just below.
  ASSERT_EQ(o.has_value(), c.ok) << error;
  if (!o) {
    EXPECT_FALSE(error.empty());
    return;
  }
  EXPECT_EQ(o->refuse_attach, c.refuse_attach);
  EXPECT_EQ(o->stay, c.stay);
  EXPECT_EQ(o->station, c.station);
  EXPECT_EQ(o->devices, c.devices);
}

// The third case shows repeated --device values collect in order and "A B" stays one device. The
// last three fail: --device and --station with nothing after them, and --refuse, a shortened
// --refuse-attach.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLine,
    ::testing::Values(OptionsCase{{}, true, false, false, "", {}},
                      OptionsCase{{"--refuse-attach", "--stay"}, true, true, true, "", {}},
                      OptionsCase{{"--station", "/tmp/st", "--device", "A B", "--device", "C"},
                                  true,
                                  false,
                                  false,
                                  "/tmp/st",
                                  {"A B", "C"}},
                      OptionsCase{{"--device"}, false, false, false, "", {}},
                      OptionsCase{{"--station"}, false, false, false, "", {}},
                      OptionsCase{{"--refuse"}, false, false, false, "", {}}));

}  // namespace
}  // namespace vz::skypesim
