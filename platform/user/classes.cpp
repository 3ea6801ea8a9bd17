/*
 * Keeps the classes this process registers in one map, keyed by the lower-cased name and guarded
 * by a mutex, and serves the A-suffixed class functions from it. RegisterClassA and
 * RegisterClassExA check their structure and pass a ClassInfo to register_class, which hands out
 * atoms in rising order. UnregisterClassA erases by name, and GetClassInfoA fills a WNDCLASSA
 * through find_class. find_class falls back to the built-in control procedures when no registered
 * class matches, so a registered class shadows a built-in one of the same name, and a built-in one
 * cannot be unregistered.
 */
#include "user/classes.h"

#include <map>
#include <mutex>

#include "protocol/text.h"
#include "winbase.h"
#include "winerror.h"

namespace vz::user {

namespace {

using vz::ascii_lower;

struct Registry {
  std::mutex mu;
  std::map<std::string, ClassInfo> classes;
  ATOM next_atom = 0xC100;
};

Registry& registry() {
  // Allocated once and never freed, so the registry stays usable for calls made while static
  // objects are being destroyed.
  static auto* r = new Registry;
  return *r;
}

ATOM register_class(const ClassInfo& info) {
  if (info.name.empty() || !info.proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& r = registry();
  std::lock_guard lock(r.mu);
  // Names that differ only in letter case share a key, so the second of "Foo" and "FOO" fails as
  // already existing.
  auto [it, fresh] = r.classes.emplace(ascii_lower(info.name), info);
  if (!fresh) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  // Atoms only grow: unregistering returns none, so a name registered again gets a new atom.
  return r.next_atom++;
}

}  // namespace

bool find_class(const std::string& name, ClassInfo& out) {
  {
    auto& r = registry();
    std::lock_guard lock(r.mu);
    auto it = r.classes.find(ascii_lower(name));
    if (it != r.classes.end()) {
      out = it->second;
      return true;
    }
  }
  if (WNDPROC proc = builtin_class_proc(name)) {
    out = ClassInfo{name, proc, 0, 0, nullptr};
    return true;
  }
  return false;
}

}  // namespace vz::user

using vz::user::ClassInfo;

extern "C" {

ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (!wc || !wc->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return vz::user::register_class(
      ClassInfo{wc->lpszClassName, wc->lpfnWndProc, wc->style, wc->cbWndExtra, wc->hInstance});
}

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  if (!wc || !wc->lpszClassName || wc->cbSize != sizeof(WNDCLASSEXA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return vz::user::register_class(
      ClassInfo{wc->lpszClassName, wc->lpfnWndProc, wc->style, wc->cbWndExtra, wc->hInstance});
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
  if (!className) return FALSE;
  auto& r = vz::user::registry();
  std::lock_guard lock(r.mu);
  if (r.classes.erase(vz::ascii_lower(className)) == 0) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  return TRUE;
}

BOOL GetClassInfoA(HINSTANCE, LPCSTR className, LPWNDCLASSA wc) {
  ClassInfo info;
  if (!className || !wc || !vz::user::find_class(className, info)) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *wc = WNDCLASSA{};
  wc->style = info.style;
  wc->lpfnWndProc = info.proc;
  wc->cbWndExtra = info.wnd_extra;
  wc->hInstance = info.instance;
  wc->lpszClassName = className;
  return TRUE;
}

}  // extern "C"
