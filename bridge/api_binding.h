// Run-time binding of the HID, device set-up, device-notification and session
// services. None of them is taken from the import table: each is looked up by name the
// first time it is called, so a system that lacks one still runs the bridge, and the
// missing piece turns into an exception at that call.
#pragma once

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "vedazaze/dialbridge.h"
#include "windows.h"

namespace vz::bridge {

// The program's general exception: one that carries a message.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class QLSDKError : public Exception {
 public:
  using Exception::Exception;
};
class QLSDKLoadLibraryError : public QLSDKError {
 public:
  using QLSDKError::QLSDKError;
};
class QLSDKGetProcAddressError : public QLSDKError {
 public:
  using QLSDKError::QLSDKError;
};

// The loader the binding goes through; tests put counting versions in front.
struct ModuleLoader {
  HMODULE (*GetModuleHandle)(LPCSTR) = GetModuleHandleA;
  HMODULE (*LoadLibrary)(LPCSTR) = LoadLibraryA;
  FARPROC (*GetProcAddress)(HMODULE, LPCSTR) = ::GetProcAddress;
};
extern ModuleLoader Loader;

// Fills the slot on first use; raises QLSDKLoadLibraryError or QLSDKGetProcAddressError.
// A failed binding leaves the slot empty, so the next call tries again.
FARPROC BindFunction(std::atomic<FARPROC>& slot, const char* library, const char* function);

// Whether the library is loaded already or can be loaded; it stays loaded. Never raises.
bool HidAvailable();
bool SetupApiAvailable();

// The Windows version class (a WindowsClassValue); kWindowsXpOrLater is what the
// session functions need.
uint8_t ClassifyWindows(DWORD platform_id, DWORD major, DWORD minor);
// The running machine's class, read once when it is first asked for (the registry's
// construction at start-up) and the same from then on. Not read during static
// initialisation: the machine a process runs on is not known before main.
uint8_t WindowsClass();

}  // namespace vz::bridge
