// Load and unload of the library, its tables and the notification target.
#include "library_state.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "functiondiscoverykeys_devpkey.h"

extern "C" {
vz::epv::EndpointList RenderDevList;
vz::epv::EndpointList CaptureDevList;
}

namespace vz::epv {

namespace {

// On the heap and never destroyed by static teardown: the process's exit must not
// release objects of a platform that may already be going away.
LibraryState* g_state = nullptr;

// Set when the library's static objects are destroyed. At exit they go before the
// library's destructor runs; at unload after it, so the destructor can tell the two
// apart. A static object rather than an atexit handler: the compiler registers its
// destruction with this library, so it goes with the unload, where a sanitizer's
// atexit keeps a bare pointer that it calls at exit, into the unmapped library.
bool g_processExiting = false;

struct ProcessExitNote {
  ~ProcessExitNote() { g_processExiting = true; }
} g_processExitNote;

void ZeroTables() {
  std::memset(RenderDevList, 0, sizeof RenderDevList);
  std::memset(CaptureDevList, 0, sizeof CaptureDevList);
}

__attribute__((constructor)) void ProcessAttach() {
  ZeroTables();
  g_state = new LibraryState;
  LibraryState& s = *g_state;
  s.target.Clear();
  for (int flow = 0; flow < 2; ++flow) {
    s.directions[flow].volumeCallback.callback = new CAudioCtrlNotification(s.target, flow);
    s.directions[flow].muteCallback.callback = new CAudioCtrlNotification(s.target, flow);
  }
  s.client = new CAudioDevClientNotification(s.target);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL,
                              IID_IMMDeviceEnumerator, s.enumerator.put_void())))
    s.enumerator.reset();
}

// A callback the platform is running holds a reference of its own; the library's
// code has to stay mapped until the platform has let go of every object (bounded,
// so a platform that never lets go cannot hold up the unload for good).
void WaitForCallbacksInProgress(LibraryState& s) {
  auto othersHold = [&s] {
    if (s.client->References() > 1) return true;
    for (const Direction& d : s.directions)
      if (d.volumeCallback.callback->References() > 1 || d.muteCallback.callback->References() > 1)
        return true;
    return false;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (othersHold() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

__attribute__((destructor)) void ProcessDetach() {
  if (g_processExiting || g_state == nullptr) return;
  LibraryState& s = *g_state;
  s.target.Clear();
  if (s.clientRegistered && s.enumerator)
    s.enumerator->UnregisterEndpointNotificationCallback(s.client);
  s.clientRegistered = false;
  for (Direction& d : s.directions) {
    d.volumeCallback.Withdraw();
    d.muteCallback.Withdraw();
  }
  WaitForCallbacksInProgress(s);
  for (Direction& d : s.directions) {
    d.collection.reset();
    d.selected.reset();
    d.volume.reset();
    d.mute.reset();
    d.volumeCallback.callback->Release();
    d.muteCallback.callback->Release();
  }
  s.client->Release();
  s.enumerator.reset();
  delete g_state;
  g_state = nullptr;
}

}  // namespace

LibraryState& State() {
  return *g_state;
}

void ControlCallback::Withdraw() {
  if (registered && part) part->UnregisterControlChangeCallback(callback);
  registered = false;
  part.reset();
}

void ControlCallback::MoveTo(IPart* newPart, REFIID control) {
  Withdraw();
  if (SUCCEEDED(newPart->RegisterControlChangeCallback(control, callback))) {
    part = ComPtr<IPart>::share(newPart);
    registered = true;
  }
}

void DropControls(Direction& d) {
  d.volumeCallback.Withdraw();
  d.muteCallback.Withdraw();
  d.volume.reset();
  d.mute.reset();
}

EndpointEntry* EntryAt(int flow, int index) {
  if (index < 0 || index >= kEndpointListLength) return nullptr;
  return FlowIndex(flow) == 0 ? &RenderDevList[index] : &CaptureDevList[index];
}

bool ReadFriendlyName(IMMDevice* device, char16_t* buffer, size_t length) {
  ComPtr<IPropertyStore> store;
  if (length == 0 || FAILED(device->OpenPropertyStore(STGM_READ, store.put()))) return false;
  PROPVARIANT value;
  PropVariantInit(&value);
  bool read = SUCCEEDED(store->GetValue(PKEY_Device_FriendlyName, &value)) &&
              value.vt == VT_LPWSTR && value.pwszVal != nullptr;
  if (read) {
    size_t n = 0;
    while (n + 1 < length && value.pwszVal[n] != u'\0') {
      buffer[n] = value.pwszVal[n];
      ++n;
    }
    buffer[n] = u'\0';
  }
  PropVariantClear(&value);
  return read;
}

}  // namespace vz::epv

extern "C" void WINAPI epvInitDeviceNotification(HWND window, UINT deviceChangeMsg,
                                                 UINT propertyChangeMsg, UINT controlChangeMsg) {
  vz::epv::State().target.Set(window, deviceChangeMsg, propertyChangeMsg, controlChangeMsg);
}
