// The device enumerator (CLSID_MMDeviceEnumerator), its collections and its devices.
// A collection and a device show the endpoint as it was when they were made; every
// control read or change asks the station.
#pragma once

#include <vector>

#include "mmdevice/com_object.h"
#include "mmdevice/endpoint_model.h"

namespace vz::mmdevice {

// Answers as IMMDeviceEnumerator through ComObject, which supplies the shared COM members such as
// QueryInterface, AddRef and Release.
class Enumerator : public ComObject<IMMDeviceEnumerator> {
 public:
  HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow flow, DWORD stateMask,
                                               IMMDeviceCollection** devices) override;
  HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow flow, ERole role,
                                                    IMMDevice** endpoint) override;
  HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR id, IMMDevice** device) override;
  HRESULT STDMETHODCALLTYPE
  RegisterEndpointNotificationCallback(IMMNotificationClient* client) override;
  HRESULT STDMETHODCALLTYPE
  UnregisterEndpointNotificationCallback(IMMNotificationClient* client) override;
};

class Collection : public ComObject<IMMDeviceCollection> {
 public:
  // Takes the list by value and moves it in, so the collection owns its own EndpointInfo values
  // and the caller can hand over its vector without a copy.
  explicit Collection(std::vector<EndpointInfo> endpoints) : endpoints_(std::move(endpoints)) {}
  HRESULT STDMETHODCALLTYPE GetCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE Item(UINT index, IMMDevice** device) override;

 private:
  std::vector<EndpointInfo> endpoints_;
};

// Lists both IMMDevice and IMMEndpoint as interfaces of one ComObject, so either can be obtained
// from the same object.
class Device : public ComObject<IMMDevice, IMMEndpoint> {
 public:
  explicit Device(EndpointInfo info) : info_(std::move(info)) {}
  HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD clsContext, PROPVARIANT* activationParams,
                                     void** object) override;
  HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD access, IPropertyStore** store) override;
  HRESULT STDMETHODCALLTYPE GetId(LPWSTR* id) override;
  HRESULT STDMETHODCALLTYPE GetState(DWORD* state) override;
  HRESULT STDMETHODCALLTYPE GetDataFlow(EDataFlow* flow) override;

 private:
  // An owned copy that is set only by the constructor; no member declared here writes it later.
  EndpointInfo info_;
};

}  // namespace vz::mmdevice
