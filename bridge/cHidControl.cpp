#include "cHidControl.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "api_binding.h"
#include "forms/forms.h"
#include "vedazaze/dialbridge.h"
#include "wtsapi32.h"

namespace vz::bridge {

namespace {

constexpr char kWindowClass[] = "THidControlWindow";

std::mutex g_windows_mu;
std::map<HWND, THidControl*>& windows() {
  static auto* w = new std::map<HWND, THidControl*>;
  return *w;
}

bool Win95Family() {
  static const bool family = [] {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    return GetVersionExA(&info) && info.dwPlatformId == 1;
  }();
  return family;
}

}  // namespace

LRESULT CALLBACK HidControlWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  THidControl* control = nullptr;
  {
    std::lock_guard lock(g_windows_mu);
    auto it = windows().find(hwnd);
    if (it != windows().end()) control = it->second;
  }
  if (!control) return DefWindowProcA(hwnd, msg, wParam, lParam);
  return control->WndProc(msg, wParam, lParam);
}

// ---- THidDataReadThread ----

THidDataReadThread::THidDataReadThread() : TThread(true) {
  FreeOnTerminate = true;
}

THidDataReadThread::~THidDataReadThread() {
  CloseReadHandle();
}

bool THidDataReadThread::OpenReadHandle() {
  if (ReadHandle == INVALID_HANDLE_VALUE)
    ReadHandle = CreateFileA(HidDevice->Path.c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED, nullptr);
  return ReadHandle != INVALID_HANDLE_VALUE;
}

void THidDataReadThread::CloseReadHandle() {
  if (ReadHandle == INVALID_HANDLE_VALUE) return;
  CloseHandle(ReadHandle);  // cancels the outstanding read
  ReadHandle = INVALID_HANDLE_VALUE;
}

void THidDataReadThread::EndWithDevice() {
  {
    std::lock_guard lock(HidDevice->FReaderMu);
    if (HidDevice->FReader == this) {
      // Its thread ends, but the object waits for the registry to let the device go:
      // until then the device shows it has had its reader, and gets no other.
      FreeOnTerminate = false;
      HidDevice->FReaderEnded = true;
      return;
    }
  }
  // The window thread is stopping it already and will wait for it: the object must
  // live until it has asked, so the reader ends the usual way.
  while (!Terminated()) PauseUnlessTerminated(200);
}

// ---- THidDevice ----

THidDevice::~THidDevice() {
  StopReader();
  if (PreparsedData) sdk::HidD_FreePreparsedData(PreparsedData);
  Close();
  if (FHandleNotify) sdk::UnregisterDeviceNotification(FHandleNotify);
}

void THidDevice::Load(const std::string& path) {
  Path = path;
  if (!Open()) return;
  sdk::HidD_GetPreparsedData(Handle, &PreparsedData);
  Attributes.Size = sizeof(HIDD_ATTRIBUTES);
  sdk::HidD_GetAttributes(Handle, &Attributes);
  VendorID = Attributes.VendorID;
  ProductID = Attributes.ProductID;
  sdk::HidP_GetCaps(PreparsedData, &Caps);
  ULONG n = Caps.NumberLinkCollectionNodes;
  LinkCollectionNodes.assign(n, HIDP_LINK_COLLECTION_NODE{});
  sdk::HidP_GetLinkCollectionNodes(LinkCollectionNodes.data(), &n, PreparsedData);
}

bool THidDevice::Open() {
  if (FOpen) return true;
  Handle = CreateFileA(Path.c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  // A device that refuses reading and writing may still answer queries.
  if (Handle == INVALID_HANDLE_VALUE)
    Handle = CreateFileA(Path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (Handle == INVALID_HANDLE_VALUE) return false;
  FOpen = true;
  return true;
}

void THidDevice::Close() {
  if (!FOpen) return;
  CloseHandle(Handle);
  FOpen = false;
  StopReader();
}

void THidDevice::RegisterHandleNotification(HWND window) {
  if (!Open()) return;
  DEV_BROADCAST_HANDLE filter{};
  filter.dbch_size = sizeof filter;
  filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
  filter.dbch_handle = Handle;
  FHandleNotify = sdk::RegisterDeviceNotificationA(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  if (!FHandleNotify) Close();
}

HIDP_LINK_COLLECTION_NODE THidDevice::LinkCollectionNode(unsigned index) const {
  if (index == 0 || index > LinkCollectionNodes.size()) return HIDP_LINK_COLLECTION_NODE{};
  return LinkCollectionNodes[index - 1];
}

void THidDevice::StopReader() {
  THidDataReadThread* reader = nullptr;
  bool ended = false;
  {
    std::lock_guard lock(FReaderMu);
    reader = std::exchange(FReader, nullptr);
    ended = std::exchange(FReaderEnded, false);
  }
  if (!reader) return;
  // The reader frees itself, unless it ended with its device and waits to be freed
  // here; the wait keeps answering messages sent to this thread.
  reader->TerminateAndWaitFor();
  if (ended) delete reader;
}

void THidDevice::AttachReader(THidDataReadThread* reader) {
  StopReader();
  if (!reader) return;
  reader->HidDevice = this;
  {
    std::lock_guard lock(FReaderMu);
    FReader = reader;
  }
  while (reader->Suspended()) reader->Resume();
}

// ---- THidControl ----

void THidControl::Setup() {
  FActive = false;
  if (!SetupApiAvailable() || !HidAvailable()) return;
  FActive = true;
  static std::once_flag registered;
  std::call_once(registered, [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = HidControlWndProc;
    wc.lpszClassName = kWindowClass;
    RegisterClassA(&wc);
  });
  FWindow = CreateWindowExA(WS_EX_TOOLWINDOW, kWindowClass, "", WS_POPUP, 0, 0, 0, 0, nullptr,
                            nullptr, nullptr, nullptr);
  {
    std::lock_guard lock(g_windows_mu);
    windows()[FWindow] = this;
  }
  sdk::HidD_GetHidGuid(&FHidGuid);
  DEV_BROADCAST_DEVICEINTERFACE_A filter{};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = FHidGuid;
  FInterfaceNotify =
      sdk::RegisterDeviceNotificationA(FWindow, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  if (WindowsClass() == kWindowsXpOrLater) {
    FConsoleSession = sdk::WTSGetActiveConsoleSessionId();
    FSessionRegistered = sdk::WTSRegisterSessionNotification(FWindow, NOTIFY_FOR_ALL_SESSIONS);
  }
  Enumerate();
}

THidControl::~THidControl() {
  if (WindowsClass() == kWindowsXpOrLater && FSessionRegistered)
    sdk::WTSUnRegisterSessionNotification(FWindow);
  if (!FActive) return;
  ClearDevices();
  if (FInterfaceNotify) sdk::UnregisterDeviceNotification(FInterfaceNotify);
  {
    std::lock_guard lock(g_windows_mu);
    windows().erase(FWindow);
  }
  DestroyWindow(FWindow);
}

void THidControl::Enumerate() {
  HDEVINFO set =
      sdk::SetupDiGetClassDevsA(&FHidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (!set || set == INVALID_HANDLE_VALUE) return;
  for (DWORD index = 0;; ++index) {
    SP_DEVICE_INTERFACE_DATA iface{};
    iface.cbSize = sizeof iface;
    if (!sdk::SetupDiEnumDeviceInterfaces(set, nullptr, &FHidGuid, index, &iface)) break;
    DWORD required = 0;
    sdk::SetupDiGetDeviceInterfaceDetailA(set, &iface, nullptr, 0, &required, nullptr);
    // Room for the fixed part at least, so a zero answer cannot make us write past it.
    std::vector<uint8_t> buffer(
        std::max<size_t>(required, sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) + 1, 0);
    auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(buffer.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    sdk::SetupDiGetDeviceInterfaceDetailA(set, &iface, detail,
                                          static_cast<DWORD>(buffer.size() - 1), nullptr, &info);
    size_t offset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
    std::string path(
        reinterpret_cast<const char*>(buffer.data() + offset),
        ::strnlen(reinterpret_cast<const char*>(buffer.data() + offset), buffer.size() - offset));
    auto device = std::make_unique<THidDevice>();
    device->Load(path);
    AddDevice(std::move(device));
  }
  sdk::SetupDiDestroyDeviceInfoList(set);
}

int THidControl::AddDevice(std::unique_ptr<THidDevice> device) {
  HIDP_LINK_COLLECTION_NODE top = device->LinkCollectionNode(1);
  if (top.LinkUsage != handset::kUsageConsumerControl ||
      top.LinkUsagePage != handset::kUsagePageConsumer || !AcceptDevice(*device))
    return -1;  // the device is destroyed on the way out
  device->RegisterHandleNotification(FWindow);
  FDevices.push_back(std::move(device));
  return static_cast<int>(FDevices.size()) - 1;
}

void THidControl::ClearDevices() {
  // Stopping a reader handles messages sent to this thread meanwhile, and one of them
  // may change the list: take the devices out of it before destroying any.
  std::vector<std::unique_ptr<THidDevice>> gone = std::move(FDevices);
  FDevices.clear();
  for (auto& device : gone) device.reset();  // from position 0 upwards
}

LRESULT THidControl::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_POWERBROADCAST:
      if (!Win95Family()) {
        Changed();
        return DefWindowProcA(FWindow, msg, wParam, lParam);
      }
      if (wParam == PBT_APMSUSPEND || wParam == PBT_APMSTANDBY) {
        ClearDevices();
        return 0;
      }
      if (wParam == PBT_APMRESUMESUSPEND || wParam == PBT_APMRESUMESTANDBY) {
        ClearDevices();
        Enumerate();
        Changed();
        return 0;
      }
      return DefWindowProcA(FWindow, msg, wParam, lParam);
    case WM_DEVICECHANGE:
      try {
        WMDeviceChange(wParam, lParam);
      } catch (const std::exception&) {
        if (vz::forms::Application) vz::forms::Application->HandleException(nullptr);
      }
      return 0;
    case WM_WTSSESSION_CHANGE:
      if ((wParam == WTS_CONSOLE_CONNECT && static_cast<DWORD>(lParam) == FConsoleSession) ||
          wParam == WTS_SESSION_LOGON || wParam == WTS_SESSION_UNLOCK) {
        ClearDevices();
        Enumerate();
        Changed();
      } else if (wParam == WTS_SESSION_LOGOFF || wParam == WTS_SESSION_LOCK) {
        ClearDevices();
        Changed();
      }
      return 0;
    case WM_HID_REMOVED: {
      HANDLE gone = reinterpret_cast<HANDLE>(wParam);
      auto it = std::find_if(FDevices.begin(), FDevices.end(),
                             [&](const auto& d) { return d->Handle == gone; });
      if (it != FDevices.end()) {
        // Off the list first: the reader's stop may handle a nested arrival.
        std::unique_ptr<THidDevice> device = std::move(*it);
        FDevices.erase(it);
        device->Disconnect();
        device.reset();
        Changed();
      }
      return 0;
    }
  }
  return DefWindowProcA(FWindow, msg, wParam, lParam);
}

namespace {

// Whether a record of the stated size holds the member that ends at `end`.
bool Holds(const DEV_BROADCAST_HDR& header, size_t end) {
  return header.dbch_size >= end;
}

constexpr size_t kTypeEnd = offsetof(DEV_BROADCAST_HDR, dbch_devicetype) + sizeof(DWORD);
constexpr size_t kHandleEnd = offsetof(DEV_BROADCAST_HANDLE, dbch_handle) + sizeof(HANDLE);

}  // namespace

// A record too short for what would be read from it is ignored.
void THidControl::WMDeviceChange(WPARAM wParam, LPARAM lParam) {
  auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
  if (!header || !Holds(*header, kTypeEnd)) return;
  const DWORD type = header->dbch_devicetype;
  if (wParam == DBT_DEVICEARRIVAL && type == DBT_DEVTYP_DEVICEINTERFACE) {
    DeviceArrived(*reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(header));
    return;
  }
  if (type != DBT_DEVTYP_HANDLE || !Holds(*header, kHandleEnd)) return;
  const HANDLE handle = reinterpret_cast<const DEV_BROADCAST_HANDLE*>(header)->dbch_handle;
  if (wParam == DBT_DEVICEQUERYREMOVE)
    DeviceQueryRemove(handle);
  else if (wParam == DBT_DEVICEREMOVEPENDING || wParam == DBT_DEVICEREMOVECOMPLETE)
    DeviceRemoved(handle);
}

void THidControl::DeviceArrived(const DEV_BROADCAST_DEVICEINTERFACE_A& record) {
  // The name runs to the record's end; never read past the size it states.
  const char* name = record.dbcc_name;
  size_t room = record.dbcc_size > offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name)
                    ? record.dbcc_size - offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name)
                    : 0;
  auto device = std::make_unique<THidDevice>();
  device->Load(std::string(name, ::strnlen(name, room)));
  if (AddDevice(std::move(device)) != -1) Changed();
}

void THidControl::DeviceQueryRemove(HANDLE handle) {
  // Closing stops a reader, which may handle messages that change the list; look the
  // device up again each time instead of holding on to a position.
  for (;;) {
    auto it = std::find_if(FDevices.begin(), FDevices.end(),
                           [&](const auto& d) { return d->Handle == handle && d->FOpen; });
    if (it == FDevices.end()) return;
    (*it)->Close();
  }
}

void THidControl::DeviceRemoved(HANDLE handle) {
  PostMessageA(FWindow, WM_HID_REMOVED, reinterpret_cast<WPARAM>(handle), 0);
}

}  // namespace vz::bridge
