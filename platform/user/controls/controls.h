// Window procedures of the built-in control classes. Nothing is drawn: each control
// keeps its state in this process and answers its messages, so another process can
// read and drive it. Input a user would give (a click, a key) arrives as BM_CLICK, a
// mouse press and release, WM_KEYDOWN, WM_CHAR or TBM_SETPOSNOTIFY and is reported to
// the parent as the real controls report it.
#pragma once

#include "winuser.h"

namespace vz::controls {

LRESULT CALLBACK button_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK edit_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK combobox_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK listbox_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK trackbar_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// "#32768", a popup menu's window (user/menus.cpp).
LRESULT CALLBACK menu_window_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace vz::controls
