// The built-in window classes. Until a control class has a procedure of its own,
// its windows behave as plain windows: text, styles and ids through the default procedure.
#include <string>

#include "user/classes.h"

namespace vz::user {

namespace {
const char* const kBuiltin[] = {"Button", "ComboBox", "Static", "Edit", "ListBox", "#32770",
                                "msctls_trackbar32"};

bool same(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return i == a.size() && !b[i];
}
}  // namespace

WNDPROC builtin_class_proc(const std::string& name) {
  for (const char* b : kBuiltin)
    if (same(name, b)) return DefWindowProcA;
  return nullptr;
}

}  // namespace vz::user
