// "Button": push buttons, check boxes (two- and three-state), radio buttons and group
// boxes. The caption is the window text, kept by the default procedure.
#include "user/controls/controls.h"
#include "user/controls/notify.h"
#include "user/controls/state_table.h"
#include "winuser_controls.h"

namespace vz::controls {

namespace {

struct ButtonState {
  WPARAM check = BST_UNCHECKED;
  bool pushed = false;
};

StateTable<ButtonState>& button_states() {
  static auto* t = new StateTable<ButtonState>;
  return *t;
}

DWORD kind_of(HWND hwnd) {
  return style_of(hwnd) & BS_TYPEMASK;
}

bool checkable(DWORD kind) {
  return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_RADIOBUTTON ||
         kind == BS_3STATE || kind == BS_AUTO3STATE || kind == BS_AUTORADIOBUTTON;
}

// A click as the user gives it: automatic boxes change their own state, then the
// parent hears BN_CLICKED. Group boxes take no clicks.
void click(HWND hwnd, ButtonState& s) {
  DWORD kind = kind_of(hwnd);
  if (kind == BS_GROUPBOX || !accepts_input(hwnd)) return;
  if (kind == BS_AUTOCHECKBOX) s.check = s.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
  if (kind == BS_AUTO3STATE) s.check = (s.check + 1) % 3;
  if (kind == BS_AUTORADIOBUTTON) s.check = BST_CHECKED;
  notify_parent(hwnd, BN_CLICKED);
}

}  // namespace

LRESULT CALLBACK button_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCDESTROY:
      button_states().drop(hwnd);
      return 0;
    // A button that cannot be checked never holds a check (BM_SETCHECK and clicks leave
    // it alone), so the state answers without asking the station for the style.
    case BM_GETCHECK:
      return static_cast<LRESULT>(button_states().get(hwnd)->check);
    case BM_SETCHECK: {
      DWORD kind = kind_of(hwnd);
      if (!checkable(kind)) return 0;
      WPARAM v = wParam;
      if (v == BST_INDETERMINATE && kind != BS_3STATE && kind != BS_AUTO3STATE) v = BST_CHECKED;
      button_states().get(hwnd)->check = v > BST_INDETERMINATE ? BST_CHECKED : v;
      return 0;
    }
    case BM_GETSTATE: {
      auto s = button_states().get(hwnd);
      return static_cast<LRESULT>(s->check | (s->pushed ? BST_PUSHED : 0));
    }
    case BM_SETSTATE:
      button_states().get(hwnd)->pushed = wParam != 0;
      return 0;
    case BM_CLICK:
      click(hwnd, *button_states().get(hwnd));
      return 0;
    case WM_KEYUP:
      if (wParam == VK_SPACE) click(hwnd, *button_states().get(hwnd));
      return 0;
    // The mouse: a press pushes the button, the release clicks it. Nothing is drawn,
    // so there is no outside to release over; losing the focus lets go unclicked.
    case WM_LBUTTONDOWN:
      if (accepts_input(hwnd)) button_states().get(hwnd)->pushed = true;
      return 0;
    case WM_LBUTTONUP: {
      auto s = button_states().get(hwnd);
      if (!s->pushed) return 0;
      s->pushed = false;
      click(hwnd, *s);
      return 0;
    }
    case WM_KILLFOCUS:
      button_states().get(hwnd)->pushed = false;
      return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace vz::controls
