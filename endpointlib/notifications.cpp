/*
 * Turns platform notifications into posted window messages through the shared NotificationTarget:
 * the endpoint client posts device changes and property changes, and the control callback posts
 * control changes. The panel's thread may replace the target's window and message numbers while
 * callback threads read them.
 */
#include "notifications.h"

#include "winuser.h"

namespace vz::epv {

void NotificationTarget::Set(HWND window, UINT deviceChange, UINT propertyChange,
                             UINT controlChange) {
  // The window goes last when set and first when cleared, so a callback that sees a
  // window also sees its message numbers.
  FWindow = nullptr;
  FDeviceChange = deviceChange;
  FPropertyChange = propertyChange;
  FControlChange = controlChange;
  FWindow = window;
}

void NotificationTarget::Post(const std::atomic<UINT>& msg, WPARAM wParam, LPARAM lParam) const {
  // The window is loaded once, so the null check and the post use the same value; with no window
  // set nothing is posted.
  if (HWND window = FWindow.load()) PostMessageW(window, msg.load(), wParam, lParam);
}

template <typename Interface>
HRESULT RefCounted<Interface>::Answer(REFIID iid, REFIID own, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, own)) {
    *object = static_cast<Interface*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT CAudioDevClientNotification::QueryInterface(REFIID iid, void** object) {
  return Answer(iid, IID_IMMNotificationClient, object);
}

// Added and removed endpoints post nothing; only a state change within DEVICE_STATEMASK_ALL does.
HRESULT CAudioDevClientNotification::OnDeviceStateChanged(LPCWSTR, DWORD newState) {
  if (newState & DEVICE_STATEMASK_ALL) FTarget.PostDeviceChange();
  return S_OK;
}

HRESULT CAudioDevClientNotification::OnDeviceAdded(LPCWSTR) {
  return S_OK;
}

HRESULT CAudioDevClientNotification::OnDeviceRemoved(LPCWSTR) {
  return S_OK;
}

HRESULT CAudioDevClientNotification::OnDefaultDeviceChanged(EDataFlow, ERole, LPCWSTR) {
  FTarget.PostDeviceChange();
  return S_OK;
}

HRESULT CAudioDevClientNotification::OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) {
  FTarget.PostPropertyChange();
  return S_OK;
}

HRESULT CAudioCtrlNotification::QueryInterface(REFIID iid, void** object) {
  return Answer(iid, IID_IControlChangeNotify, object);
}

HRESULT CAudioCtrlNotification::OnNotify(DWORD, LPCGUID) {
  FTarget.PostControlChange();
  return S_OK;
}

}  // namespace vz::epv
