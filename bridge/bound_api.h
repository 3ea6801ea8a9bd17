// The bound functions, under their Windows names and called with their Windows
// arguments. Each one takes its type from the platform's own declaration, binds its
// function on first use (see api_binding.h) and may raise the binding errors; otherwise
// it behaves exactly as the function it stands for.
#pragma once

#include <atomic>

#include "api_binding.h"
#include "dbt.h"
#include "hidpi.h"
#include "hidsdi.h"
#include "setupapi.h"
#include "windows.h"
#include "wtsapi32.h"

namespace vz::bridge {

template <typename Declared>
class TBoundFunction;

// A function of type R(Args...) found by name in a library the first time it is called.
// The slot keeps the address for the life of the process.
template <typename R, typename... Args>
class TBoundFunction<R(Args...)> {
 public:
  constexpr TBoundFunction(const char* library, const char* name)
      : FLibrary(library), FName(name) {}
  TBoundFunction(const TBoundFunction&) = delete;
  TBoundFunction& operator=(const TBoundFunction&) = delete;

  R operator()(Args... args) const {
    using Fn = R (*)(Args...);
    return reinterpret_cast<Fn>(BindFunction(FSlot, FLibrary, FName))(args...);
  }

 private:
  const char* FLibrary;
  const char* FName;
  mutable std::atomic<FARPROC> FSlot{nullptr};
};

}  // namespace vz::bridge

// In their own namespace and called qualified (sdk::HidD_GetAttributes), so the
// platform's exports of the same names are never called by mistake.
namespace vz::bridge::sdk {

#define VZ_BOUND(library, name)                  \
  inline TBoundFunction<decltype(::name)> name { \
    library, #name                               \
  }

VZ_BOUND("hid.dll", HidD_GetHidGuid);
VZ_BOUND("hid.dll", HidD_GetPreparsedData);
VZ_BOUND("hid.dll", HidD_FreePreparsedData);
VZ_BOUND("hid.dll", HidD_GetAttributes);
VZ_BOUND("hid.dll", HidP_GetCaps);
VZ_BOUND("hid.dll", HidP_GetLinkCollectionNodes);
VZ_BOUND("SetupApi.dll", SetupDiGetClassDevsA);
VZ_BOUND("SetupApi.dll", SetupDiEnumDeviceInterfaces);
VZ_BOUND("SetupApi.dll", SetupDiGetDeviceInterfaceDetailA);
VZ_BOUND("SetupApi.dll", SetupDiDestroyDeviceInfoList);
VZ_BOUND("user32.dll", RegisterDeviceNotificationA);
VZ_BOUND("user32.dll", UnregisterDeviceNotification);
VZ_BOUND("kernel32.dll", WTSGetActiveConsoleSessionId);
VZ_BOUND("wtsapi32.dll", WTSRegisterSessionNotification);
VZ_BOUND("wtsapi32.dll", WTSUnRegisterSessionNotification);

#undef VZ_BOUND

}  // namespace vz::bridge::sdk
