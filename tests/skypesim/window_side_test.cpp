// What the window side relies on without a station: reading and building text blocks,
// printing them as one line each, and the command line.
#include <gtest/gtest.h>

#include <cstring>

#include "copydata.h"
#include "options.h"

namespace vz::skypesim {

using namespace clientapi;
namespace {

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
  COPYDATASTRUCT cut = block_of(unterminated, 5);
  COPYDATASTRUCT empty = block_of(text, 0);
  COPYDATASTRUCT no_data = block_of(nullptr, 10);
  COPYDATASTRUCT nul_only = block_of(text + 8, 1);
  COPYDATASTRUCT bytes = block_of(high, sizeof high);

  EXPECT_EQ(block_text(&whole), "GET MUTE");
  EXPECT_EQ(block_text(&cut), "CALLS");
  EXPECT_EQ(block_text(&empty), "");
  EXPECT_EQ(block_text(&no_data), "");
  EXPECT_EQ(block_text(&nul_only), "");
  EXPECT_EQ(block_text(nullptr), "");
  EXPECT_EQ(block_text(&bytes), "AUDIO_OUT H\xC3\xA9\xFF");
}

TEST(TextBlock, CarriesTheTextAndOneNul) {
  std::string storage;
  COPYDATASTRUCT b = text_block("CALLS 25, 56", storage);
  EXPECT_EQ(b.dwData, 0u);
  ASSERT_EQ(b.cbData, 13u);
  EXPECT_EQ(std::memcmp(b.lpData, "CALLS 25, 56", 13), 0);  // the 13th byte is the NUL
  EXPECT_EQ(block_text(&b), "CALLS 25, 56");

  COPYDATASTRUCT e = text_block("", storage);
  EXPECT_EQ(e.cbData, 1u);
  EXPECT_EQ(static_cast<const char*>(e.lpData)[0], '\0');
}

TEST(Printable, ControlBytesAreEscapedEverythingElseKept) {
  EXPECT_EQ(printable("CALL 5 STATUS RINGING"), "CALL 5 STATUS RINGING");
  EXPECT_EQ(printable("a\nb\r\x7F"), "a\\x0Ab\\x0D\\x7F");
  EXPECT_EQ(printable("p\xC3\xA9riph\xC3\xA9rique"), "p\xC3\xA9riph\xC3\xA9rique");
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
  std::vector<const char*> argv{"skypesim"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  std::string error;
  auto o = parse_options(static_cast<int>(argv.size()), argv.data(), error);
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
