/*
 * Implements the enumerator, the endpoint collection and the endpoint device. Each lookup asks the
 * endpoint model afresh, filters the result, and wraps the matching EndpointInfo in a new Device
 * for the caller. A collection keeps the list taken when it was enumerated, so its items show that
 * moment rather than later changes. Registering for notifications is passed on to the notifier.
 */
#include "mmdevice/enumerator.h"

#include <string>

#include "functiondiscoverykeys_devpkey.h"
#include "mmdevice/classes.h"
#include "mmdevice/notifier.h"
#include "mmdevice/property_store.h"
#include "mmdevice/topology.h"

namespace vz::mmdevice {

// ---- enumerator ----

HRESULT Enumerator::EnumAudioEndpoints(EDataFlow flow, DWORD stateMask,
                                       IMMDeviceCollection** devices) {
  if (!devices) return E_POINTER;
  *devices = nullptr;
  // eAll accepts both directions; any stateMask bit outside DEVICE_STATEMASK_ALL is refused.
  if (flow < eRender || flow > eAll || (stateMask & ~DWORD{DEVICE_STATEMASK_ALL}))
    return E_INVALIDARG;
  std::vector<EndpointInfo> all;
  if (HRESULT hr = list_endpoints(all); FAILED(hr)) return hr;
  // Drops endpoints of the other direction and those whose state shares no bit with the mask.
  std::erase_if(all, [&](const EndpointInfo& e) {
    return (flow != eAll && e.key.flow != flow) || !(e.state & stateMask);
  });
  *devices = new Collection(std::move(all));
  return S_OK;
}

HRESULT Enumerator::GetDefaultAudioEndpoint(EDataFlow flow, ERole role, IMMDevice** endpoint) {
  if (!endpoint) return E_POINTER;
  *endpoint = nullptr;
  if ((flow != eRender && flow != eCapture) || role < eConsole || role > eCommunications)
    return E_INVALIDARG;
  EndpointInfo info;
  // When no active endpoint holds the role, E_NOTFOUND from default_endpoint passes through to the
  // caller.
  if (HRESULT hr = default_endpoint(flow, role, info); FAILED(hr)) return hr;
  *endpoint = new Device(std::move(info));
  return S_OK;
}

HRESULT Enumerator::GetDevice(LPCWSTR id, IMMDevice** device) {
  if (!device || !id) return E_POINTER;
  *device = nullptr;
  std::vector<EndpointInfo> all;
  if (HRESULT hr = list_endpoints(all); FAILED(hr)) return hr;
  for (EndpointInfo& e : all) {
    // Identifiers must match exactly; if two endpoints share one, the first in model order is
    // returned.
    if (e.id != id) continue;
    *device = new Device(std::move(e));
    return S_OK;
  }
  return E_NOTFOUND;
}

HRESULT Enumerator::RegisterEndpointNotificationCallback(IMMNotificationClient* client) {
  if (!client) return E_POINTER;
  return Notifier::get().add_client(client);
}

HRESULT Enumerator::UnregisterEndpointNotificationCallback(IMMNotificationClient* client) {
  if (!client) return E_POINTER;
  return Notifier::get().remove_client(client);
}

// ---- collection ----

HRESULT Collection::GetCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = static_cast<UINT>(endpoints_.size());
  return S_OK;
}

HRESULT Collection::Item(UINT index, IMMDevice** device) {
  if (!device) return E_POINTER;
  *device = nullptr;
  if (index >= endpoints_.size()) return E_INVALIDARG;
  *device = new Device(endpoints_[index]);
  return S_OK;
}

// ---- device ----

HRESULT Device::Activate(REFIID iid, DWORD clsContext, PROPVARIANT*, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if ((clsContext & CLSCTX_ALL) == 0) return E_INVALIDARG;
  // Only IDeviceTopology can be activated; the activation parameters are ignored.
  if (!IsEqualIID(iid, IID_IDeviceTopology)) return E_NOINTERFACE;
  // A device that is gone or switched off has no topology to show.
  if (!(info_.state & DEVICE_STATE_ACTIVE)) return AUDCLNT_E_DEVICE_INVALIDATED;
  // The state checked above and the topology built here both come from the info copied at lookup,
  // not from a fresh request.
  auto* topology = endpoint_topology(info_);
  *object = static_cast<IDeviceTopology*>(topology);
  return S_OK;
}

HRESULT Device::OpenPropertyStore(DWORD access, IPropertyStore** store) {
  if (!store) return E_POINTER;
  *store = nullptr;
  // Changing an endpoint's properties takes administrator rights, which no program
  // here has.
  if (access != STGM_READ) return E_ACCESSDENIED;
  if (info_.name_fail) return E_FAIL;  // a device whose name cannot be read
  *store = new PropertyStore({{PKEY_Device_FriendlyName, info_.friendly},
                              {PKEY_Device_DeviceDesc, info_.description},
                              {PKEY_DeviceInterface_FriendlyName, info_.adapter}});
  return S_OK;
}

HRESULT Device::GetId(LPWSTR* id) {
  // The caller receives a CoTaskMemAlloc copy and frees it with CoTaskMemFree.
  return hand_out_text(info_.id, id);
}

HRESULT Device::GetState(DWORD* state) {
  if (!state) return E_POINTER;
  *state = info_.state;
  return S_OK;
}

HRESULT Device::GetDataFlow(EDataFlow* flow) {
  if (!flow) return E_POINTER;
  *flow = info_.key.flow;
  return S_OK;
}

}  // namespace vz::mmdevice
