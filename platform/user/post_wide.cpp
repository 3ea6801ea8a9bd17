// PostMessageW: a posted message carries no text the character set could change, so
// the wide form posts exactly what the ANSI form does.
#include "winuser.h"

extern "C" BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return PostMessageA(hwnd, msg, wParam, lParam);
}
