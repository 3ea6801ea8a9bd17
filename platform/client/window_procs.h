// Calling a window's procedure in this process.
#pragma once

#include "winuser.h"

namespace vz::client {

// Calls the procedure of a window of this process; 0 when it has none here.
LRESULT call_window_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace vz::client
