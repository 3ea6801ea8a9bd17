/*
 * Helpers the controls share: reading a window's style, sending WM_COMMAND and scroll notices to
 * the parent, deciding whether a user could reach a control, copying text into a caller's buffer,
 * and comparing item texts without regard to case.
 */
#include "user/controls/notify.h"

#include <algorithm>
#include <cstring>

#include "protocol/text.h"

namespace vz::controls {

DWORD style_of(HWND control) {
  return static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE));
}

void notify_parent(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (!parent) return;
  // WM_COMMAND carries the id in 16 bits, so the control id is cut to a WORD.
  WORD id = static_cast<WORD>(GetDlgCtrlID(control));
  SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

void notify_scroll(HWND control, UINT msg, WORD code, WORD pos) {
  HWND parent = GetParent(control);
  if (parent) SendMessageA(parent, msg, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(control));
}

bool accepts_input(HWND control) {
  // Walks up through WS_CHILD windows and stops at the first window that is not a child; a
  // disabled window anywhere on that path refuses input.
  for (HWND cur = control; cur;) {
    DWORD style = style_of(cur);
    if (style & WS_DISABLED) return false;
    if (!(style & WS_CHILD)) return true;
    cur = GetParent(cur);
  }
  return true;
}

LRESULT copy_out(const std::string& text, LPARAM buffer, size_t max) {
  char* out = reinterpret_cast<char*>(buffer);
  if (!out || max == 0) return 0;
  // One byte is kept back for the terminator: "apple" with max 4 copies "app" and returns 3.
  size_t n = std::min(text.size(), max - 1);
  std::memcpy(out, text.data(), n);
  out[n] = 0;
  return static_cast<LRESULT>(n);
}

bool same_text(const std::string& a, const std::string& b) {
  // Checking the sizes first skips lowering both strings when they cannot be equal.
  return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

bool has_prefix(const std::string& text, const std::string& prefix) {
  return prefix.size() <= text.size() &&
         ascii_lower(text.substr(0, prefix.size())) == ascii_lower(prefix);
}

}  // namespace vz::controls
