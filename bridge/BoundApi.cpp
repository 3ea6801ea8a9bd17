/*
 * Gives the bridge HID, SetupAPI, device-notification and session functions that are looked up by
 * library and export name when called, not linked in. Each wrapper owns a function-local atomic
 * slot and hands it, with the library and export names, to BindFunction. It casts the returned
 * address to the exact signature it declares, forwards its arguments unchanged and returns
 * whatever the bound function returns. The wrappers share no state with one another; only calls to
 * the same wrapper share its slot.
 */
#include "BoundApi.h"

#include "ApiBinding.h"

namespace vz::bridge::sdk {

namespace {

// One slot per function, kept for the life of the process.
template <typename Fn>
Fn Bound(std::atomic<FARPROC>& slot, const char* library, const char* function) {
  // The cast trusts Fn: the pointer type written at each call site must match the export's real
  // parameters and return type exactly. Calling through a mismatched function pointer type is
  // undefined behaviour, and the compiler cannot check it here.
  return reinterpret_cast<Fn>(BindFunction(slot, library, function));
}

}  // namespace

void HidD_GetHidGuid(LPGUID hidGuid) {
  // Static storage means the slot starts zeroed before the first call and lasts between calls.
  // Being atomic, it can be shared by calls from several threads without a data race on the slot
  // itself.
  static std::atomic<FARPROC> slot;
  Bound<void (*)(LPGUID hidGuid)>(slot, "hid.dll", "HidD_GetHidGuid")(hidGuid);
}

BOOLEAN HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* preparsedData) {
  static std::atomic<FARPROC> slot;
  // preparsedData is an output passed straight through. On success it holds data that the caller
  // must later release with HidD_FreePreparsedData, the next wrapper.
  return Bound<BOOLEAN (*)(HANDLE device, PHIDP_PREPARSED_DATA * preparsedData)>(
      slot, "hid.dll", "HidD_GetPreparsedData")(device, preparsedData);
}

BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA preparsedData) {
  static std::atomic<FARPROC> slot;
  return Bound<BOOLEAN (*)(PHIDP_PREPARSED_DATA preparsedData)>(
      slot, "hid.dll", "HidD_FreePreparsedData")(preparsedData);
}

BOOLEAN HidD_GetAttributes(HANDLE device, PHIDD_ATTRIBUTES attributes) {
  static std::atomic<FARPROC> slot;
  return Bound<BOOLEAN (*)(HANDLE device, PHIDD_ATTRIBUTES attributes)>(
      slot, "hid.dll", "HidD_GetAttributes")(device, attributes);
}

NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA preparsedData, PHIDP_CAPS capabilities) {
  static std::atomic<FARPROC> slot;
  return Bound<NTSTATUS (*)(PHIDP_PREPARSED_DATA preparsedData, PHIDP_CAPS capabilities)>(
      slot, "hid.dll", "HidP_GetCaps")(preparsedData, capabilities);
}

NTSTATUS HidP_GetLinkCollectionNodes(PHIDP_LINK_COLLECTION_NODE nodes, PULONG nodesLength,
                                     PHIDP_PREPARSED_DATA preparsedData) {
  // nodesLength is in and out: the caller sets it to the number of entries nodes can hold, and the
  // call writes back how many it needs or filled.
  static std::atomic<FARPROC> slot;
  return Bound<NTSTATUS (*)(PHIDP_LINK_COLLECTION_NODE nodes, PULONG nodesLength,
                            PHIDP_PREPARSED_DATA preparsedData)>(
      slot, "hid.dll", "HidP_GetLinkCollectionNodes")(nodes, nodesLength, preparsedData);
}

HDEVINFO SetupDiGetClassDevsA(const GUID* classGuid, LPCSTR enumerator, HWND parent, DWORD flags) {
  // On failure the result is INVALID_HANDLE_VALUE. Any set it returns must be released with
  // SetupDiDestroyDeviceInfoList below.
  static std::atomic<FARPROC> slot;
  return Bound<HDEVINFO (*)(const GUID* classGuid, LPCSTR enumerator, HWND parent, DWORD flags)>(
      slot, "SetupApi.dll", "SetupDiGetClassDevsA")(classGuid, enumerator, parent, flags);
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA deviceInfo,
                                 const GUID* interfaceClassGuid, DWORD memberIndex,
                                 PSP_DEVICE_INTERFACE_DATA interfaceData) {
  static std::atomic<FARPROC> slot;
  return Bound<BOOL (*)(HDEVINFO set, PSP_DEVINFO_DATA deviceInfo, const GUID* interfaceClassGuid,
                        DWORD memberIndex, PSP_DEVICE_INTERFACE_DATA interfaceData)>(
      slot, "SetupApi.dll", "SetupDiEnumDeviceInterfaces")(set, deviceInfo, interfaceClassGuid,
                                                           memberIndex, interfaceData);
}

BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD detailSize,
                                      PDWORD requiredSize, PSP_DEVINFO_DATA deviceInfo) {
  static std::atomic<FARPROC> slot;
  return Bound<BOOL (*)(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA interfaceData,
                        PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD detailSize,
                        PDWORD requiredSize, PSP_DEVINFO_DATA deviceInfo)>(
      slot, "SetupApi.dll", "SetupDiGetDeviceInterfaceDetailA")(
      set, interfaceData, detail, detailSize, requiredSize, deviceInfo);
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) {
  static std::atomic<FARPROC> slot;
  return Bound<BOOL (*)(HDEVINFO set)>(slot, "SetupApi.dll", "SetupDiDestroyDeviceInfoList")(set);
}

HDEVNOTIFY RegisterDeviceNotificationA(HANDLE recipient, LPVOID filter, DWORD flags) {
  static std::atomic<FARPROC> slot;
  return Bound<HDEVNOTIFY (*)(HANDLE recipient, LPVOID filter, DWORD flags)>(
      slot, "user32.dll", "RegisterDeviceNotificationA")(recipient, filter, flags);
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY handle) {
  static std::atomic<FARPROC> slot;
  return Bound<BOOL (*)(HDEVNOTIFY handle)>(slot, "user32.dll",
                                            "UnregisterDeviceNotification")(handle);
}

DWORD WTSGetActiveConsoleSessionId() {
  // Bound from kernel32.dll, the library that exports it, not wtsapi32.dll like the two
  // session-notification wrappers below. It takes no arguments, so its Fn is DWORD (*)().
  static std::atomic<FARPROC> slot;
  return Bound<DWORD (*)()>(slot, "kernel32.dll", "WTSGetActiveConsoleSessionId")();
}

BOOL WTSRegisterSessionNotification(HWND window, DWORD flags) {
  // A window registered here is paired with WTSUnRegisterSessionNotification before that window is
  // destroyed.
  static std::atomic<FARPROC> slot;
  return Bound<BOOL (*)(HWND window, DWORD flags)>(slot, "wtsapi32.dll",
                                                   "WTSRegisterSessionNotification")(window, flags);
}

BOOL WTSUnRegisterSessionNotification(HWND window) {
  static std::atomic<FARPROC> slot;
  return Bound<BOOL (*)(HWND window)>(slot, "wtsapi32.dll",
                                      "WTSUnRegisterSessionNotification")(window);
}

}  // namespace vz::bridge::sdk
