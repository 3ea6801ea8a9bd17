// The built-in window classes and their procedures.
#include <algorithm>
#include <cstdint>
#include <string>

#include "client/thread_queue.h"
#include "client/watch.h"
#include "commctrl.h"
#include "protocol/text.h"
#include "user/classes.h"
#include "user/controls/controls.h"
#include "vedazaze.h"
#include "winuser_controls.h"

namespace vz::user {

namespace {

struct Builtin {
  const char* name;
  WNDPROC proc;
};

// Messages after which a control may show something else: its check, position, items
// or selection. Texts and styles live in the station, which sees them change.
constexpr UINT kStateChanges[] = {
    BM_SETCHECK,     BM_CLICK,        WM_LBUTTONUP,    WM_KEYDOWN,       WM_KEYUP,
    WM_CHAR,         WM_SETTEXT,      CB_ADDSTRING,    CB_INSERTSTRING,  CB_DELETESTRING,
    CB_RESETCONTENT, CB_SETCURSEL,    CB_SELECTSTRING, LB_ADDSTRING,     LB_INSERTSTRING,
    LB_DELETESTRING, LB_RESETCONTENT, LB_SETCURSEL,    LB_SELECTSTRING,  TBM_SETPOS,
    TBM_SETRANGE,    TBM_SETRANGEMIN, TBM_SETRANGEMAX, TBM_SETPOSNOTIFY, VZ_LIST_CHOOSE,
};

// A control's procedure that, while a display is attached, tells the station after
// each message that may have changed what the control shows.
template <WNDPROC Proc>
LRESULT CALLBACK shown(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT r = Proc(hwnd, msg, wParam, lParam);
  if (vz::client::displayed() && std::find(std::begin(kStateChanges), std::end(kStateChanges),
                                           msg) != std::end(kStateChanges)) {
    if (auto* q = vz::client::ThreadQueue::existing())
      vz::client::report_control(*q, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd)));
  }
  return r;
}

// "Static" needs nothing beyond the default procedure: a label is its text.
const Builtin kBuiltin[] = {
    {"Button", shown<vz::controls::button_proc>},
    {"ComboBox", shown<vz::controls::combobox_proc>},
    {"Static", DefWindowProcA},
    {"Edit", shown<vz::controls::edit_proc>},
    {"ListBox", shown<vz::controls::listbox_proc>},
    {"#32770", DefDlgProcA},
    {"#32768", vz::controls::menu_window_proc},
    {"msctls_trackbar32", shown<vz::controls::trackbar_proc>},
};

}  // namespace

WNDPROC builtin_class_proc(const std::string& name) {
  const std::string wanted = vz::ascii_lower(name);
  for (const Builtin& b : kBuiltin)
    if (wanted == vz::ascii_lower(b.name)) return b.proc;
  return nullptr;
}

}  // namespace vz::user
