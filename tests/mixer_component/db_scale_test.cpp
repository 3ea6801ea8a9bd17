// The endpoint path's scale between decibels and 0..65535.
#include "db_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vz::panel {
namespace {

struct Range {
  float min, max;
};
constexpr Range kRender{-127.0f, 0.0f};
constexpr Range kCapture{0.0f, 24.0f};

TEST(DbScale, WorkedValues) {
  EXPECT_EQ(AmplitudeBase(kRender.min, kRender.max), 0);
  EXPECT_EQ(AmplitudeBase(kCapture.min, kCapture.max), 4134);
  EXPECT_EQ(DbToIntInRange(kRender.min, kRender.max, -6.0f), 32844);
  EXPECT_NEAR(IntToDbInRange(kRender.min, kRender.max, 32768), -6.0205f, 0.00005f);
  EXPECT_EQ(DbToIntInRange(kCapture.min, kCapture.max, 12.0f), 13156);
}

TEST(DbScale, EndsAndClamping) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    Range range;
    float level;
    int expected;
  } cases[] = {
      {kRender, 0.0f, 65535}, {kRender, 6.0f, 65535}, {kRender, -127.0f, 0},
      {kRender, -200.0f, 0},  {kRender, nan, 0},      {kCapture, 24.0f, 65535},
      {kCapture, 0.0f, 0},    {kCapture, -3.0f, 0},   {kCapture, nan, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DbToIntInRange(c.range.min, c.range.max, c.level), c.expected)
        << c.range.min << ".." << c.range.max << " at " << c.level;
  for (Range r : {kRender, kCapture}) {
    EXPECT_EQ(IntToDbInRange(r.min, r.max, 0), r.min);
    EXPECT_EQ(IntToDbInRange(r.min, r.max, 65535), r.max);
    // What the panel writes for "leave unchanged" on this path is the minimum.
    EXPECT_EQ(IntToDbInRange(r.min, r.max, -1), r.min);
    EXPECT_EQ(IntToDbInRange(r.min, r.max, 70000), r.max);
  }
}

// A range of one level (the library reports 0..0 when it cannot read one) and a
// range that is not a number stay inside the scale.
TEST(DbScale, DegenerateRanges) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float level : {-10.0f, 0.0f, 10.0f, nan}) {
    EXPECT_EQ(DbToIntInRange(0.0f, 0.0f, level), 0);
    EXPECT_EQ(DbToIntInRange(-5.0f, -5.0f, level), 0);
    EXPECT_EQ(DbToIntInRange(nan, 0.0f, level), 0);
    EXPECT_EQ(DbToIntInRange(10.0f, -10.0f, level), 0);
  }
  for (int value : {0, 1, 32768, 65535}) {
    EXPECT_EQ(IntToDbInRange(0.0f, 0.0f, value), 0.0f);
    EXPECT_EQ(IntToDbInRange(-5.0f, -5.0f, value), -5.0f);
    EXPECT_EQ(IntToDbInRange(nan, nan, value), 0.0f);
  }
}

// Writing a value and reading it back loses what the three cuts toward zero lose
// (the amplitude when written, the amplitude when read, the ratio): never a gain,
// never a step backwards, and at most a few units.
TEST(DbScale, RoundTripSweep) {
  struct Case {
    Range range;
    int maxLoss;
  } cases[] = {{kRender, 2}, {kCapture, 3}, {{-96.0f, 0.0f}, 2}, {{-10.0f, 10.0f}, 3}};
  for (const Case& c : cases) {
    int previous = 0, worst = 0;
    for (int v = 0; v <= 65535; ++v) {
      const int back =
          DbToIntInRange(c.range.min, c.range.max, IntToDbInRange(c.range.min, c.range.max, v));
      ASSERT_LE(back, v) << c.range.min << ".." << c.range.max;
      ASSERT_GE(back, previous) << c.range.min << ".." << c.range.max << " at " << v;
      previous = back;
      worst = std::max(worst, v - back);
    }
    EXPECT_LE(worst, c.maxLoss) << c.range.min << ".." << c.range.max;
  }
}

}  // namespace
}  // namespace vz::panel
