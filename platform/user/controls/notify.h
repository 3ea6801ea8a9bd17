// What the controls share: telling the parent, and whether a user could reach them.
#pragma once

#include <string>

#include "winuser.h"

namespace vz::controls {

// Sends WM_COMMAND (id, code) with the control's handle to its parent.
void notify_parent(HWND control, WORD code);
// Sends a scroll notification (WM_HSCROLL or WM_VSCROLL) to the parent.
void notify_scroll(HWND control, UINT msg, WORD code, WORD pos);
// True when the control and every parent up to its top-level window are enabled:
// a disabled control, or one inside a disabled group, takes no user input.
bool accepts_input(HWND control);
DWORD style_of(HWND control);
// Copies text into a caller's buffer of max bytes; returns the length copied.
LRESULT copy_out(const std::string& text, LPARAM buffer, size_t max);
// The text a message carries in lParam; empty for none.
inline std::string text_arg(LPARAM l) {
  return l ? reinterpret_cast<const char*>(l) : "";
}
// Letter case ignored, ANSI letters only, as the controls compare item texts.
bool same_text(const std::string& a, const std::string& b);
bool has_prefix(const std::string& text, const std::string& prefix);

}  // namespace vz::controls
