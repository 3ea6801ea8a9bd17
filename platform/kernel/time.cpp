// Tick counts from the machine-wide monotonic clock, shifted by the profile's offset
// so that every process of a station reads the same count; Sleep.
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "kernel/current_profile.h"
#include "protocol/station_dir.h"
#include "winbase.h"

extern "C" ULONGLONG GetTickCount64(void) {
  return vz::monotonic_ms() + vz::machine::current()->tick_offset_ms;
}

// The low 32 bits: wraps to 0 after about 49.7 days, as on Windows.
extern "C" DWORD GetTickCount(void) {
  return static_cast<DWORD>(GetTickCount64());
}

extern "C" void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    ::sched_yield();
    return;
  }
  if (milliseconds == INFINITE) {
    for (;;) ::pause();
  }
  timespec deadline{};
  ::clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += milliseconds / 1000;
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  // Signals do not cut the sleep short.
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}
