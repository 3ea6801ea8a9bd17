// The IUnknown part every object of the endpoint services shares: an interlocked
// reference count that deletes the object at zero, and QueryInterface over the
// interfaces the object's class lists (each also answering for its bases).
#pragma once

#include <atomic>

#include "devicetopology.h"
#include "mmdeviceapi.h"
#include "propsys.h"

namespace vz::mmdevice {

// The identifiers an interface answers to: its own and its bases' below IUnknown.
template <typename I>
struct InterfaceIds;
#define VZ_INTERFACE_IDS(I, ...)               \
  template <>                                  \
  struct InterfaceIds<I> {                     \
    static bool answers(REFIID iid) {          \
      for (const IID* id : {__VA_ARGS__})      \
        if (IsEqualIID(iid, *id)) return true; \
      return false;                            \
    }                                          \
  }
VZ_INTERFACE_IDS(IMMDeviceEnumerator, &IID_IMMDeviceEnumerator);
VZ_INTERFACE_IDS(IMMDeviceCollection, &IID_IMMDeviceCollection);
VZ_INTERFACE_IDS(IMMDevice, &IID_IMMDevice);
VZ_INTERFACE_IDS(IMMEndpoint, &IID_IMMEndpoint);
VZ_INTERFACE_IDS(IPropertyStore, &IID_IPropertyStore);
VZ_INTERFACE_IDS(IDeviceTopology, &IID_IDeviceTopology);
VZ_INTERFACE_IDS(IConnector, &IID_IConnector);
VZ_INTERFACE_IDS(ISubunit, &IID_ISubunit);
VZ_INTERFACE_IDS(IPart, &IID_IPart);
VZ_INTERFACE_IDS(IPartsList, &IID_IPartsList);
VZ_INTERFACE_IDS(IAudioVolumeLevel, &IID_IAudioVolumeLevel, &IID_IPerChannelDbLevel);
VZ_INTERFACE_IDS(IAudioMute, &IID_IAudioMute);
VZ_INTERFACE_IDS(IControlInterface, &IID_IControlInterface);
#undef VZ_INTERFACE_IDS

template <typename First, typename... Rest>
class ComObject : public First, public Rest... {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) {
      *object = static_cast<IUnknown*>(static_cast<First*>(this));
    } else if (!find<First, Rest...>(iid, object)) {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComObject() = default;

 private:
  template <typename I, typename... More>
  bool find(REFIID iid, void** object) {
    if (InterfaceIds<I>::answers(iid)) {
      *object = static_cast<I*>(this);
      return true;
    }
    if constexpr (sizeof...(More) > 0)
      return find<More...>(iid, object);
    else
      return false;
  }

  std::atomic<ULONG> refs_{1};
};

}  // namespace vz::mmdevice
