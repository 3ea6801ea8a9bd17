/*
 * Checks the tick counters against the machine profile. One test moves the profile's tick offset
 * to 100 ms before the 32-bit wrap, then checks that GetTickCount wraps while GetTickCount64 keeps
 * counting. It saves the current profile first and restores it at the end. The other test checks
 * that Sleep lasts at least as long as asked.
 */
#include <gtest/gtest.h>

#include "kernel/current_profile.h"
#include "windows.h"

namespace {

TEST(TickCount, WrapsAfter32BitsWhileTheLongCountGoesOn) {
  const vz::machine::Profile saved = *vz::machine::current();
  // Start the count 100 ms before the wrap.
  vz::machine::Profile p = saved;
  p.tick_offset_ms = 0;
  vz::machine::set_current(p);
  const uint64_t now = GetTickCount64();
  // The offset is zeroed first so that now is the bare count; assuming the offset is added to it,
  // the low 32 bits become 2^32 - 100 (e.g. low bits 5000 give offset 4294962196, and 5000 +
  // 4294962196 = 4294967196).
  p.tick_offset_ms = static_cast<uint32_t>((uint64_t{1} << 32) - 100 - (now & 0xFFFFFFFF));
  vz::machine::set_current(p);

  const DWORD before = GetTickCount();
  EXPECT_GT(before, 0xFFFFFFFFu - 1000);
  Sleep(200);
  const DWORD after = GetTickCount();
  const ULONGLONG after64 = GetTickCount64();
  EXPECT_LT(after, 10000u);  // wrapped
  EXPECT_EQ(static_cast<DWORD>(after - before) >= 200,
            true);  // unsigned difference survives the wrap
  EXPECT_EQ(static_cast<DWORD>(after64) - after < 1000, true);
  vz::machine::set_current(saved);
}

TEST(TickCount, SleepWaitsAtLeastAsLongAsAsked) {
  const ULONGLONG start = GetTickCount64();
  Sleep(30);
  EXPECT_GE(GetTickCount64() - start, 30u);
  Sleep(0);  // yields and returns
}

}  // namespace
