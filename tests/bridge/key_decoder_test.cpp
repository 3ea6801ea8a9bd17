// The key decoder fed report sequences with explicit tick counts.
#include "key_decoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace vz::bridge {
namespace {

using namespace vz::handset;

// One report from the handset: the key it carries and its tick time in ms.
struct Report {
  uint8_t key;
  uint32_t at;
};

// A fresh decoder for each sequence. state is passed with every report, and base is added to every
// time so that a test can move a sequence across the wrap of the tick count.
std::vector<int> decode(const std::vector<Report>& reports, uint8_t state = 0, uint32_t base = 0) {
  TKeyDecoder d;
  std::vector<int> events;
  for (const Report& r : reports) {
    KeyEvents e = d.Report(r.key, base + r.at, state);
    // A single report can yield several codes, so they are flattened into one list.
    for (int i = 0; i < e.count; ++i) events.push_back(e.codes[i]);
  }
  return events;
}

// A key held with a report every 100 ms for `ms`, then released.
std::vector<Report> held(uint8_t key, uint32_t ms, uint32_t every = 100) {
  std::vector<Report> r;
  // For held(kUp, 1000), the key is reported at 0, 100, … 900, followed by the release at 1000.
  for (uint32_t t = 0; t < ms; t += every) r.push_back({key, t});
  r.push_back({kNoKey, ms});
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
       {{kDigit4, 0}, {kDigit4, 10}, {kDigit4, 20}, {kDigit4, 30}, {kNoKey, 40}, {kNoKey, 50}},
       kStandby,
       {kDigit4, kNoKey}},
      {"up held repeats about every 300 ms on 100 ms reports",
       held(kUp, 1000),
       kStandby,
       {kUp, kUp, kUp, kUp, kNoKey}},
      {"down held repeats the same way", held(kDown, 700), kStandby, {kDown, kDown, kDown, kNoKey}},
      {"0 held for a second gives + once, on the report at 600 ms",
       held(kDigit0, 1000),
       kStandby,
       {kDigit0, kPlus, kNoKey}},
      {"0 tapped", {{kDigit0, 0}, {kNoKey, 80}}, kStandby, {kDigit0, kNoKey}},
      {"0 held with a single report at the press gives no +",
       {{kDigit0, 0}, {kNoKey, 1000}},
       kStandby,
       {kDigit0, kNoKey}},
      {"* held while talking gives mute once", held(kStar, 1000), kTalking, {kStar, kMute, kNoKey}},
      {"* held while muted gives mute once", held(kStar, 1000), kMuted, {kStar, kMute, kNoKey}},
      {"* held in standby gives * only", held(kStar, 1000), kStandby, {kStar, kNoKey}},
      {"a change of key goes straight to the new key",
       {{kDigit4, 0}, {kDigit3, 10}, {kNoKey, 20}},
       kStandby,
       {kDigit4, kDigit3, kNoKey}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decode(c.reports, c.state), c.events);
  }
}

TEST(KeyDecoder, TimesWorkAcrossTheTickCountWrap) {
  // Starting at 0xFFFFFF00, the tick count wraps 256 ms into the hold, between the reports at 200
  // and 300. The events must still equal the unwrapped case.
  EXPECT_EQ(decode(held(kUp, 1000), kStandby, 0xFFFFFF00u),
            (std::vector<int>{kUp, kUp, kUp, kUp, kNoKey}));
  // Here the wrap falls 512 ms in, between 500 and 600, just before the report that gives the +.
  EXPECT_EQ(decode(held(kDigit0, 1000), kStandby, 0xFFFFFE00u),
            (std::vector<int>{kDigit0, kPlus, kNoKey}));
}

TEST(KeyDecoder, ALongPressOfStarCountsOnlyIfTheCallWasOnAtThePress) {
  // The same decoder is used across the three reports, so the state seen at the press stays with
  // the key.
  TKeyDecoder d;
  std::vector<int> events;
  auto feed = [&](uint8_t key, uint32_t at, uint8_t state) {
    KeyEvents e = d.Report(key, at, state);
    for (int i = 0; i < e.count; ++i) events.push_back(e.codes[i]);
  };
  feed(kStar, 0, kStandby);    // pressed in standby
  feed(kStar, 700, kTalking);  // the call started meanwhile
  feed(kNoKey, 800, kTalking);
  // The star was pressed in standby, so no mute follows, even though the hold passes 700 ms while
  // talking.
  EXPECT_EQ(events, (std::vector<int>{kStar, kNoKey}));
}

}  // namespace
}  // namespace vz::bridge
