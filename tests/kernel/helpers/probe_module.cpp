// A module for the search-order tests: one function of its own, and a use of the
// platform so that GetProcAddress must not hand out what its dependencies define.
#include "winbase.h"

extern "C" int vz_probe_answer(void) {
  return 42;
}

extern "C" DWORD vz_probe_ticks(void) {
  return GetTickCount();
}
