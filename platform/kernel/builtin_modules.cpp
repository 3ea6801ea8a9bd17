/*
 * Serves kernel32.dll and user32.dll from inside this library instead of from files.
 * builtin_module maps a file name, ignoring case, to one of two fixed handles, and builtin_name
 * maps a handle back to its name. exports_of picks a module's export table from its handle.
 * builtin_export looks a name up in that table with exact case, drops it when the current profile
 * marks it missing, then returns either the address stored in the row or whatever the process-wide
 * symbol lookup finds under that name. Both tables are function-local statics built on first use,
 * so every later lookup reads the same two vectors.
 */
#include "kernel/builtin_modules.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "kernel/current_profile.h"
#include "winbase.h"
#include "winnls.h"

namespace vz::kernel {
namespace {

// The addresses Windows XP loads these two at, so they look like module handles.
HMODULE const kKernel32 = reinterpret_cast<HMODULE>(uintptr_t{0x7C800000});
// In this file the handles are only compared, never read through, so nothing needs to exist at
// either address.
HMODULE const kUser32 = reinterpret_cast<HMODULE>(uintptr_t{0x7E410000});

// One row of an export table; the name is matched exactly, letter case included.
struct Export {
  const char* name;
  void* address;  // null: looked up by name in the process when asked for
};

// Turns a function pointer into void* so functions with different signatures fit in one vector.
template <typename F>
void* address_of(F* function) {
  return reinterpret_cast<void*>(function);
}

// kernel32: what this library implements here, by address, and the functions other
// areas of the platform provide (threads, errors, semaphores, device I/O), by name at
// lookup time, so one not written yet resolves to null instead of breaking the link.
const std::vector<Export>& kernel32_exports() {
  // Built on the first call; C++ makes initialising a function-local static thread-safe, so
  // lookups that race on that first call still build the table only once.
  static const std::vector<Export> exports = {
      {"CloseHandle", address_of(&CloseHandle)},
      {"CreateProcessA", address_of(&CreateProcessA)},
      {"ExitProcess", address_of(&ExitProcess)},
      {"FreeLibrary", address_of(&FreeLibrary)},
      {"GetACP", address_of(&GetACP)},
      {"GetCommandLineA", address_of(&GetCommandLineA)},
      {"GetCurrentDirectoryA", address_of(&GetCurrentDirectoryA)},
      {"GetCurrentProcess", address_of(&GetCurrentProcess)},
      {"GetExitCodeProcess", address_of(&GetExitCodeProcess)},
      {"GetModuleFileNameA", address_of(&GetModuleFileNameA)},
      {"GetModuleHandleA", address_of(&GetModuleHandleA)},
      {"GetOEMCP", address_of(&GetOEMCP)},
      {"GetProcAddress", address_of(&GetProcAddress)},
      {"GetSystemDirectoryA", address_of(&GetSystemDirectoryA)},
      {"GetTickCount", address_of(&GetTickCount)},
      {"GetTickCount64", address_of(&GetTickCount64)},
      {"GetVersion", address_of(&GetVersion)},
      {"GetVersionExA", address_of(&GetVersionExA)},
      {"GetWindowsDirectoryA", address_of(&GetWindowsDirectoryA)},
      {"IsValidCodePage", address_of(&IsValidCodePage)},
      {"LoadLibraryA", address_of(&LoadLibraryA)},
      {"MultiByteToWideChar", address_of(&MultiByteToWideChar)},
      {"SetCurrentDirectoryA", address_of(&SetCurrentDirectoryA)},
      {"Sleep", address_of(&Sleep)},
      {"TerminateProcess", address_of(&TerminateProcess)},
      {"WaitForMultipleObjects", address_of(&WaitForMultipleObjects)},
      {"WaitForSingleObject", address_of(&WaitForSingleObject)},
      {"WideCharToMultiByte", address_of(&WideCharToMultiByte)},
      // provided by other areas
      {"CancelIo", nullptr},
      {"CreateEventA", nullptr},
      {"CreateFileA", nullptr},
      {"CreateSemaphoreA", nullptr},
      {"CreateThread", nullptr},
      {"DeviceIoControl", nullptr},
      {"GetCurrentThread", nullptr},
      {"GetCurrentProcessId", nullptr},
      {"GetCurrentThreadId", nullptr},
      {"GetLastError", nullptr},
      {"GetOverlappedResult", nullptr},
      {"QueueUserAPC", nullptr},
      {"ReadFile", nullptr},
      {"ReadFileEx", nullptr},
      {"ReleaseSemaphore", nullptr},
      {"ResetEvent", nullptr},
      {"SetEvent", nullptr},
      {"SetLastError", nullptr},
      {"SleepEx", nullptr},
      {"WTSGetActiveConsoleSessionId", nullptr},
      {"WriteFile", nullptr},
      {"WriteFileEx", nullptr},
  };
  // The static outlives every caller, so the pointer exports_of hands out stays valid until exit.
  return exports;
}

// user32: every function of winuser.h and the device-notification pair, all looked up
// by name.
const std::vector<Export>& user32_exports() {
  // An immediately invoked lambda turns the name list into rows with null addresses, so every
  // user32 name goes through dlsym when it is looked up.
  static const std::vector<Export> exports = [] {
    std::vector<Export> out;
    // Lookup scans linearly, so this order matters only to builtin_export_names, which returns
    // names in it.
    for (const char* name : {"AppendMenuA",
                             "AttachThreadInput",
                             "BringWindowToTop",
                             "CallWindowProcA",
                             "CheckMenuItem",
                             "CloseDesktop",
                             "CreateDesktopA",
                             "CreatePopupMenu",
                             "CreateWindowExA",
                             "DefWindowProcA",
                             "DestroyMenu",
                             "DestroyWindow",
                             "DispatchMessageA",
                             "EnableMenuItem",
                             "EnableWindow",
                             "EndMenu",
                             "EnumChildWindows",
                             "EnumDesktopWindows",
                             "EnumThreadWindows",
                             "EnumWindows",
                             "FindWindowA",
                             "FindWindowExA",
                             "GetActiveWindow",
                             "GetAncestor",
                             "GetClassInfoA",
                             "GetClassNameA",
                             "GetCursorPos",
                             "GetDesktopWindow",
                             "GetDlgCtrlID",
                             "GetDlgItem",
                             "GetFocus",
                             "GetForegroundWindow",
                             "GetMenuItemCount",
                             "GetMenuItemID",
                             "GetMessageA",
                             "GetMessageTime",
                             "GetParent",
                             "GetPropA",
                             "GetQueueStatus",
                             "GetThreadDesktop",
                             "GetWindow",
                             "GetWindowLongA",
                             "GetWindowLongPtrA",
                             "GetWindowRect",
                             "GetWindowTextA",
                             "GetWindowTextLengthA",
                             "GetWindowThreadProcessId",
                             "InSendMessage",
                             "InSendMessageEx",
                             "IsChild",
                             "IsIconic",
                             "IsMenu",
                             "IsWindow",
                             "IsWindowEnabled",
                             "IsWindowVisible",
                             "IsZoomed",
                             "KillTimer",
                             "MoveWindow",
                             "OpenDesktopA",
                             "PeekMessageA",
                             "PostMessageA",
                             "PostMessageW",
                             "PostQuitMessage",
                             "PostThreadMessageA",
                             "RegisterClassA",
                             "RegisterClassExA",
                             "RegisterDeviceNotificationA",
                             "RegisterWindowMessageA",
                             "RemovePropA",
                             "ReplyMessage",
                             "SendMessageA",
                             "SendMessageTimeoutA",
                             "SetActiveWindow",
                             "SetCursorPos",
                             "SetFocus",
                             "SetForegroundWindow",
                             "SetParent",
                             "SetPropA",
                             "SetThreadDesktop",
                             "SetTimer",
                             "SetWindowLongA",
                             "SetWindowLongPtrA",
                             "SetWindowPos",
                             "SetWindowTextA",
                             "ShowWindow",
                             "TrackPopupMenu",
                             "TranslateMessage",
                             "UnregisterClassA",
                             "UnregisterDeviceNotification",
                             "WaitMessage"})
      out.push_back({name, nullptr});
    return out;
  }();
  return exports;
}

// The four-iterator std::equal returns false on a length mismatch instead of reading past the
// shorter view. Casting to unsigned char keeps bytes above 0x7F from turning negative, which
// tolower is not defined for. For example, "KERNEL32.DLL" against "kernel32.dll" is true, while
// "kernel32" against "kernel32.dll" is false on length alone.
bool iequal(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// Null for any other handle, including modules loaded from real files; the public functions below
// treat that as a module with no exports.
const std::vector<Export>* exports_of(HMODULE module) {
  if (module == kKernel32) return &kernel32_exports();
  if (module == kUser32) return &user32_exports();
  return nullptr;
}

}  // namespace

// Only the whole bare file name matches: "C:\WINDOWS\system32\kernel32.dll" or "kernel32" both
// give null here, so callers must strip folders and supply the extension first.
HMODULE builtin_module(std::string_view file_name) {
  if (iequal(file_name, "kernel32.dll")) return kKernel32;
  if (iequal(file_name, "user32.dll")) return kUser32;
  return nullptr;
}

// Returns string literals, so the view never dangles; this lowercase spelling is what
// export_missing receives.
std::string_view builtin_name(HMODULE module) {
  if (module == kKernel32) return "kernel32.dll";
  if (module == kUser32) return "user32.dll";
  return {};
}

// There are four outcomes, tried in order: an unknown module, a name absent from the table, a name
// withheld by the profile, and finally the stored address or the dlsym result.
void* builtin_export(HMODULE module, std::string_view name) {
  const auto* exports = exports_of(module);
  if (exports == nullptr) return nullptr;
  // Export names count letter case, as GetProcAddress does.
  auto it = std::find_if(exports->begin(), exports->end(),
                         [&](const Export& e) { return name == e.name; });
  if (it == exports->end()) return nullptr;
  // This runs after the table match, so the profile can hide names but never add one. It receives
  // the module's file name, such as "user32.dll", together with the export name exactly as it was
  // asked for.
  if (vz::machine::export_missing(*vz::machine::current(), builtin_name(module), name))
    return nullptr;
  // RTLD_DEFAULT searches the global symbols of the whole process, so a function another part of
  // the platform defines under the same C name is found without this file linking to it. When no
  // such symbol exists, the result is null.
  return it->address != nullptr ? it->address : ::dlsym(RTLD_DEFAULT, it->name);
}

// Consults neither the profile nor dlsym, so names the profile hides still appear. A handle that
// is not built in yields an empty list.
std::vector<std::string> builtin_export_names(HMODULE module) {
  std::vector<std::string> names;
  if (const auto* exports = exports_of(module))
    for (const Export& e : *exports) names.emplace_back(e.name);
  return names;
}

}  // namespace vz::kernel
