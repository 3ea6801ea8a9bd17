// The cursor position. No pointer device moves it, so it is what SetCursorPos last
// set in this process.
#include <atomic>

#include "winuser.h"

namespace {
std::atomic<LONG> g_x{0};
std::atomic<LONG> g_y{0};
}  // namespace

extern "C" BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  point->x = g_x;
  point->y = g_y;
  return TRUE;
}

extern "C" BOOL SetCursorPos(int x, int y) {
  g_x = x;
  g_y = y;
  return TRUE;
}
