// "#32770": a dialog window. Its procedure hands each message to the dialog procedure
// kept at DWLP_DLGPROC; a handled message answers with the value at DWLP_MSGRESULT.
#include <dlfcn.h>

#include "winuser_controls.h"

namespace vz::controls {

namespace {

// Only the dialog's own process may set DWLP_DLGPROC (the station refuses others);
// a value is still called only when it points into a module loaded here.
DLGPROC dialog_proc_of(HWND hwnd) {
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongA(hwnd, DWLP_DLGPROC));
  if (!proc) return nullptr;
  Dl_info info{};
  void* address = reinterpret_cast<void*>(proc);
  if (!dladdr(address, &info)) return nullptr;
  return proc;
}

}  // namespace

}  // namespace vz::controls

extern "C" LRESULT DefDlgProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  DLGPROC proc =
      msg == WM_NCCREATE || msg == WM_NCDESTROY ? nullptr : vz::controls::dialog_proc_of(hwnd);
  if (proc) {
    SetWindowLongA(hwnd, DWLP_MSGRESULT, 0);
    if (INT_PTR handled = proc(hwnd, msg, wParam, lParam)) {
      // WM_INITDIALOG answers with the procedure's own return value.
      if (msg == WM_INITDIALOG) return handled;
      return GetWindowLongA(hwnd, DWLP_MSGRESULT);
    }
    // An unhandled close asks the dialog to cancel, as the dialog manager does.
    if (msg == WM_CLOSE) {
      SendMessageA(hwnd, WM_COMMAND, IDCANCEL, 0);
      return 0;
    }
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}
