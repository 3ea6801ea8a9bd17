// The key decoder fed report sequences with explicit tick counts.
#include <gtest/gtest.h>

#include <vector>

#include "KeyDecoder.h"

namespace vz::bridge {
namespace {

struct Report {
  uint8_t key;
  uint32_t at;
};

std::vector<int> decode(const std::vector<Report>& reports, uint8_t state = 0, uint32_t base = 0) {
  TKeyDecoder d;
  std::vector<int> events;
  for (const Report& r : reports) {
    KeyEvents e = d.Report(r.key, base + r.at, state);
    for (int i = 0; i < e.count; ++i) events.push_back(e.codes[i]);
  }
  return events;
}

// A key held with a report every 100 ms for `ms`, then released.
std::vector<Report> held(uint8_t key, uint32_t ms, uint32_t every = 100) {
  std::vector<Report> r;
  for (uint32_t t = 0; t < ms; t += every) r.push_back({key, t});
  r.push_back({0, ms});
  return r;
}

TEST(KeyDecoder, Sequences) {
  struct Case {
    const char* what;
    std::vector<Report> reports;
    uint8_t state;
    std::vector<int> events;
  };
  const Case cases[] = {
      {"a press and a release, however many reports between",
       {{20, 0}, {20, 10}, {20, 20}, {20, 30}, {0, 40}, {0, 50}},
       0,
       {20, 0}},
      {"up held repeats about every 300 ms on 100 ms reports",
       held(17, 1000),
       0,
       {17, 17, 17, 17, 0}},
      {"down held repeats the same way", held(31, 700), 0, {31, 31, 31, 0}},
      {"0 held for a second gives + once, on the report at 600 ms",
       held(23, 1000),
       0,
       {23, 0xE0, 0}},
      {"0 tapped", {{23, 0}, {0, 80}}, 0, {23, 0}},
      {"0 held with a single report at the press gives no +", {{23, 0}, {0, 1000}}, 0, {23, 0}},
      {"* held while talking gives mute once", held(28, 1000), 6, {28, 21, 0}},
      {"* held while muted gives mute once", held(28, 1000), 2, {28, 21, 0}},
      {"* held in standby gives * only", held(28, 1000), 0, {28, 0}},
      {"a change of key goes straight to the new key",
       {{20, 0}, {25, 10}, {0, 20}},
       0,
       {20, 25, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decode(c.reports, c.state), c.events);
  }
}

TEST(KeyDecoder, TimesWorkAcrossTheTickCountWrap) {
  EXPECT_EQ(decode(held(17, 1000), 0, 0xFFFFFF00u), (std::vector<int>{17, 17, 17, 17, 0}));
  EXPECT_EQ(decode(held(23, 1000), 0, 0xFFFFFE00u), (std::vector<int>{23, 0xE0, 0}));
}

TEST(KeyDecoder, ALongPressOfStarCountsOnlyIfTheCallWasOnAtThePress) {
  TKeyDecoder d;
  std::vector<int> events;
  auto feed = [&](uint8_t key, uint32_t at, uint8_t state) {
    KeyEvents e = d.Report(key, at, state);
    for (int i = 0; i < e.count; ++i) events.push_back(e.codes[i]);
  };
  feed(28, 0, 0);    // pressed in standby
  feed(28, 700, 6);  // the call started meanwhile
  feed(0, 800, 6);
  EXPECT_EQ(events, (std::vector<int>{28, 0}));
}

}  // namespace
}  // namespace vz::bridge
