// The library's two kinds of callback objects. Both only post a message to the
// window the panel named (NotificationTarget), so every change is handled on the
// panel's own thread. They run on notification threads of the platform.
#pragma once

#include <atomic>

#include "devicetopology.h"
#include "mmdeviceapi.h"

namespace vz::epv {

// Where notifications go: a window and three message numbers, none until set.
class NotificationTarget {
 public:
  static constexpr UINT kNoMessage = static_cast<UINT>(-1);

  void Set(HWND window, UINT deviceChange, UINT propertyChange, UINT controlChange);
  void Clear() { Set(nullptr, kNoMessage, kNoMessage, kNoMessage); }
  void PostDeviceChange() const { Post(FDeviceChange, 1, 0); }
  void PostPropertyChange() const { Post(FPropertyChange, 1, 0); }
  void PostControlChange() const { Post(FControlChange, 0, 1); }

 private:
  void Post(const std::atomic<UINT>& msg, WPARAM wParam, LPARAM lParam) const;

  std::atomic<HWND> FWindow{nullptr};
  std::atomic<UINT> FDeviceChange{kNoMessage};
  std::atomic<UINT> FPropertyChange{kNoMessage};
  std::atomic<UINT> FControlChange{kNoMessage};
};

// Reference counting shared by both classes: interlocked, deletes itself at zero.
template <typename Interface>
class RefCounted : public Interface {
 public:
  ULONG STDMETHODCALLTYPE AddRef() override { return ++FRefs; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --FRefs;
    if (left == 0) delete this;
    return left;
  }
  // References held now; 1 when only the library holds the object.
  ULONG References() const { return FRefs.load(); }

 protected:
  virtual ~RefCounted() = default;
  HRESULT Answer(REFIID iid, REFIID own, void** object);

 private:
  std::atomic<ULONG> FRefs{1};
};

// Endpoints that change state and default endpoints that change: a device-change
// message; a changed endpoint property: a property-change message.
class CAudioDevClientNotification : public RefCounted<IMMNotificationClient> {
 public:
  explicit CAudioDevClientNotification(const NotificationTarget& target) : FTarget(target) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR deviceId, DWORD newState) override;
  HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR deviceId) override;
  HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR deviceId) override;
  HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role,
                                                   LPCWSTR defaultDeviceId) override;
  HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR deviceId,
                                                   const PROPERTYKEY key) override;

 private:
  const NotificationTarget& FTarget;
};

// A volume or mute control of a selected endpoint changed: a control-change message.
class CAudioCtrlNotification : public RefCounted<IControlChangeNotify> {
 public:
  CAudioCtrlNotification(const NotificationTarget& target, int flow)
      : FTarget(target), FFlow(flow) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  HRESULT STDMETHODCALLTYPE OnNotify(DWORD senderProcessId, LPCGUID eventContext) override;
  int Flow() const { return FFlow; }

 private:
  const NotificationTarget& FTarget;
  const int FFlow;
};

}  // namespace vz::epv
