#include "db_scale.h"

#include <cmath>

namespace vz::panel {

namespace {

constexpr long double kFullScale = 65535.0L;

// 10^(0.05 * (level - max)) on the scale: the difference in single precision, the
// power in double, the product in extended, cut toward zero.
int Amplitude(float levelDb, float maxDb) {
  const float difference = levelDb - maxDb;
  const double power = std::pow(10.0, 0.05 * static_cast<double>(difference));
  return static_cast<int>(static_cast<long double>(power) * kFullScale);
}

// Above max gives max; anything not at least min, NaN included, gives min.
float Clamp(float levelDb, float minDb, float maxDb) {
  if (levelDb > maxDb) return maxDb;
  if (!(levelDb >= minDb)) return minDb;
  return levelDb;
}

}  // namespace

int AmplitudeBase(float minDb, float maxDb) {
  return Amplitude(minDb, maxDb);
}

int DbToIntInRange(float minDb, float maxDb, float levelDb) {
  // An empty or unreadable range (the library reports zeros when it cannot read
  // one) has a single level: it reads as 0.
  if (!(minDb < maxDb)) return 0;
  const float level = Clamp(levelDb, minDb, maxDb);
  const int base = AmplitudeBase(minDb, maxDb);
  const int amp = Amplitude(level, maxDb);
  const auto ratio = static_cast<float>(static_cast<long double>(amp - base) /
                                        static_cast<long double>(65535 - base));
  const auto result = static_cast<int>(static_cast<long double>(ratio) * kFullScale);
  return result < 0 ? 0 : result;
}

float IntToDbInRange(float minDb, float maxDb, int value) {
  // Such a range writes its one level; a range that is not a number writes 0 dB.
  if (!(minDb < maxDb)) return std::isnan(minDb) ? 0.0f : minDb;
  const int base = AmplitudeBase(minDb, maxDb);
  auto f = static_cast<float>(value);
  f = static_cast<float>(static_cast<long double>(f) * (1.0L / kFullScale));
  const auto g = static_cast<float>(static_cast<long double>(65535 - base) * f);
  const auto c = static_cast<int>(static_cast<long double>(base) + g);
  float level = minDb;
  if (c > 0) {
    const auto decibels =
        static_cast<float>(20.0L * std::log10(static_cast<long double>(c) * (1.0L / kFullScale)));
    level = maxDb + decibels;
  }
  return Clamp(level, minDb, maxDb);
}

}  // namespace vz::panel
