// The built-in window classes and their procedures.
#include <string>

#include "protocol/text.h"
#include "user/classes.h"
#include "user/controls/controls.h"
#include "winuser_controls.h"

namespace vz::user {

namespace {

struct Builtin {
  const char* name;
  WNDPROC proc;
};

// "Static" needs nothing beyond the default procedure: a label is its text.
const Builtin kBuiltin[] = {
    {"Button", vz::controls::button_proc},
    {"ComboBox", vz::controls::combobox_proc},
    {"Static", DefWindowProcA},
    {"Edit", vz::controls::edit_proc},
    {"ListBox", vz::controls::listbox_proc},
    {"#32770", DefDlgProcA},
    {"#32768", vz::controls::menu_window_proc},
    {"msctls_trackbar32", vz::controls::trackbar_proc},
};

}  // namespace

WNDPROC builtin_class_proc(const std::string& name) {
  const std::string wanted = vz::ascii_lower(name);
  for (const Builtin& b : kBuiltin)
    if (wanted == vz::ascii_lower(b.name)) return b.proc;
  return nullptr;
}

}  // namespace vz::user
