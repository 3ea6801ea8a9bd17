/*
 * Looks up library functions by name at run time and stores each address in an atomic slot that
 * the caller owns, turning a missing library or function into an exception. Also reports whether
 * the HID and device set-up libraries can be loaded, and sorts the running Windows version into a
 * class that is computed once and then kept.
 */
#include "api_binding.h"

namespace vz::bridge {

ModuleLoader Loader;

FARPROC BindFunction(std::atomic<FARPROC>& slot, const char* library, const char* function) {
  // A filled slot returns at once; threads racing on an empty slot each do the lookup and store.
  if (FARPROC bound = slot.load()) return bound;
  HMODULE module = Loader.GetModuleHandle(library);
  if (!module) module = Loader.LoadLibrary(library);
  if (!module) throw QLSDKLoadLibraryError(std::string("Library not found: ") + library);
  FARPROC bound = Loader.GetProcAddress(module, function);
  if (!bound)
    throw QLSDKGetProcAddressError(std::string("Function not found: ") + library + "." + function);
  slot.store(bound);
  return bound;
}

namespace {
bool Available(const char* library) {
  return Loader.GetModuleHandle(library) != nullptr || Loader.LoadLibrary(library) != nullptr;
}
}  // namespace

bool HidAvailable() {
  return Available("hid.dll");
}
bool SetupApiAvailable() {
  return Available("SetupApi.dll");
}

// Worked cases: (1, 4, 10) gives kWindows98, (1, 4, 90) gives kWindowsMe, (2, 5, 0) gives
// kWindows2000 and (2, 5, 1) gives kWindowsXpOrLater.
uint8_t ClassifyWindows(DWORD platform_id, DWORD major, DWORD minor) {
  if (platform_id == 1) {  // the Windows 95 family
    if (major != 4) return kWindowsMe;
    if (minor == 0) return kWindowsOther;
    if (minor == 10) return kWindows98;
    if (minor >= 90) return kWindowsMe;
    return kWindowsOther;
  }
  if (platform_id == 2) {  // the NT family
    if (major <= 4) return kWindowsNt4;
    if (major == 5 && minor == 0) return kWindows2000;
    return kWindowsXpOrLater;
  }
  return kWindowsOther;
}

namespace {
uint8_t ReadWindowsClass() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  // A failed query counts as kWindowsOther.
  if (!GetVersionExA(&info)) return kWindowsOther;
  return ClassifyWindows(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion);
}
}  // namespace

uint8_t WindowsClass() {
  // A function-local static, so it is initialised once, on the first call, even when several
  // threads call at once.
  static const uint8_t windows_class = ReadWindowsClass();
  return windows_class;
}

}  // namespace vz::bridge
