// Driving this process's windows from another process: `vzctl` runs while the calling
// thread keeps handling its messages, as a program's window thread would.
#pragma once

#include <string>
#include <vector>

#include "windows.h"

namespace vz::forms_test {

// Runs vzctl with the arguments and returns what it printed (trailing newline removed).
std::string vzctl(const std::vector<std::string>& args);
// The same, handling this thread's messages until vzctl ends.
std::string vzctl_pumping(const std::vector<std::string>& args);
// vzctl send HWND MSG WPARAM LPARAM, handling messages meanwhile; the printed result.
long long send_from_outside(HWND hwnd, UINT msg, long long wParam = 0, long long lParam = 0);
std::string hex(HWND hwnd);
// Handles this thread's messages for about ms milliseconds.
void pump_for(int ms);

}  // namespace vz::forms_test
