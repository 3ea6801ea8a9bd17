// The endpoint path's level scale: decibels in a range min..max against integers
// 0..65535 that are linear in amplitude, 0 standing for min and 65535 for max.
// Each step keeps the precision the panel has always computed with (single, double
// or extended), so the same level gives the same integer everywhere.
#pragma once

namespace vz::panel {

// The amplitude of `min` below `max` on the 0..65535 scale, cut toward zero.
int AmplitudeBase(float minDb, float maxDb);

int DbToIntInRange(float minDb, float maxDb, float levelDb);
float IntToDbInRange(float minDb, float maxDb, int value);

}  // namespace vz::panel
