// Window classes of this process: the ones it registers and the built-in ones.
#pragma once

#include <string>

#include "winuser.h"

namespace vz::user {

struct ClassInfo {
  std::string name;
  WNDPROC proc = nullptr;
  UINT style = 0;
  int wnd_extra = 0;
  HINSTANCE instance = nullptr;
};

// Looks a class up by name, letter case ignored; registered classes before built-in ones.
bool find_class(const std::string& name, ClassInfo& out);

// Procedures of the built-in control classes, by class name; null when not built in.
WNDPROC builtin_class_proc(const std::string& name);

}  // namespace vz::user
