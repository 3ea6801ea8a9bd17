// Listing the endpoints of both directions into the tables, and moving a
// direction's selection.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "library_state.h"

extern "C" bool WINAPI epvdevtop(int flow, int index);

namespace vz::epv {

namespace {

// An identifier in task memory, freed when it goes.
class EndpointId {
 public:
  ~EndpointId() { CoTaskMemFree(FText); }
  LPWSTR* put() { return &FText; }
  std::u16string_view view() const { return FText ? std::u16string_view(FText) : u""; }

 private:
  LPWSTR FText = nullptr;
};

// The enumeration starts over: empty tables, no selection, no controls or callbacks.
void StartOver(LibraryState& s) {
  std::memset(EntryAt(0, 0), 0, sizeof(EndpointList));
  std::memset(EntryAt(1, 0), 0, sizeof(EndpointList));
  for (Direction& d : s.directions) {
    d.selectedIndex = -1;
    DropControls(d);
  }
  for (Direction& d : s.directions) {
    d.collection.reset();
    d.selected.reset();
  }
}

// Lists one direction and selects its default endpoint. False when the default, the
// collection or an identifier cannot be read: the enumeration stops there.
bool ListDirection(LibraryState& s, int flow) {
  Direction& d = s.directions[flow];
  const auto dataFlow = static_cast<EDataFlow>(flow);
  ComPtr<IMMDevice> defaultDevice;
  EndpointId defaultId;
  if (FAILED(s.enumerator->GetDefaultAudioEndpoint(dataFlow, eMultimedia, defaultDevice.put())) ||
      FAILED(defaultDevice->GetId(defaultId.put())))
    return false;
  UINT count = 0;
  if (FAILED(s.enumerator->EnumAudioEndpoints(dataFlow, DEVICE_STATE_ACTIVE, d.collection.put())) ||
      FAILED(d.collection->GetCount(&count)))
    return false;
  for (UINT i = 0; i < count; ++i) {
    ComPtr<IMMDevice> device;
    // Zeroed: the table carries every byte after the name's terminator as it is here.
    char16_t name[kEndpointNameChars] = {};
    if (FAILED(d.collection->Item(i, device.put())) ||
        !ReadFriendlyName(device.get(), name, kEndpointNameChars))
      continue;
    // Past the table's end an endpoint is not listed, but the default among them
    // is still selected.
    EndpointEntry* entry = EntryAt(flow, static_cast<int>(i));
    if (entry) {
      std::memcpy(entry->name, name, sizeof name);
      entry->index = static_cast<int32_t>(i);
    }
    EndpointId id;
    if (FAILED(device->GetId(id.put()))) return false;
    const bool isDefault = id.view() == defaultId.view();
    if (entry) {
      entry->isDefault = isDefault;
      entry->selected = isDefault;
    }
    if (isDefault) {
      d.selected = std::move(device);
      d.selectedIndex = static_cast<int>(i);
    }
  }
  return true;
}

}  // namespace

}  // namespace vz::epv

using namespace vz::epv;

extern "C" bool WINAPI epvdevenum() {
  LibraryState& s = State();
  StartOver(s);
  if (!s.enumerator) return false;
  if (!s.clientRegistered)
    s.clientRegistered = SUCCEEDED(s.enumerator->RegisterEndpointNotificationCallback(s.client));
  if (s.clientRegistered && ListDirection(s, 0)) ListDirection(s, 1);
  const int render = s.directions[0].selectedIndex;
  const int capture = s.directions[1].selectedIndex;
  if (render < 0 || capture < 0) return false;
  return epvdevtop(0, render) && epvdevtop(1, capture);
}

extern "C" HRESULT WINAPI epvrefreshdevicelist(int flow) {
  LibraryState& s = State();
  Direction& d = DirectionOf(flow);
  d.collection.reset();
  if (!s.enumerator) return E_POINTER;
  return s.enumerator->EnumAudioEndpoints(static_cast<EDataFlow>(FlowIndex(flow)),
                                          DEVICE_STATE_ACTIVE, d.collection.put());
}

extern "C" int WINAPI epvGetDevListCnt(int flow) {
  Direction& d = DirectionOf(flow);
  UINT count = 0;
  if (!d.collection || FAILED(d.collection->GetCount(&count))) return 0;
  return static_cast<int>(count);
}

extern "C" void WINAPI epvGetListDevName(int flow, int index, char16_t* buffer, int length) {
  Direction& d = DirectionOf(flow);
  if (!d.collection || buffer == nullptr || length <= 0) return;
  ComPtr<IMMDevice> device;
  if (index >= 0 && SUCCEEDED(d.collection->Item(static_cast<UINT>(index), device.put())) &&
      ReadFriendlyName(device.get(), buffer, static_cast<size_t>(length)))
    return;
  const std::u16string_view unavailable = u"<Device not available>";
  const size_t n = std::min(unavailable.size(), static_cast<size_t>(length) - 1);
  unavailable.copy(buffer, n);
  buffer[n] = u'\0';
}

// The old selection goes first, controls and callbacks with it: after a failed select
// no device is selected, so nothing acts on the one before.
extern "C" bool WINAPI epvSlctDevFromList(int flow, int index) {
  Direction& d = DirectionOf(flow);
  if (EndpointEntry* old = EntryAt(flow, d.selectedIndex)) old->selected = 0;
  d.selectedIndex = -1;
  d.selected.reset();
  DropControls(d);
  if (!d.collection || index < 0 ||
      FAILED(d.collection->Item(static_cast<UINT>(index), d.selected.put()))) {
    d.selected.reset();
    return false;
  }
  if (EndpointEntry* entry = EntryAt(flow, index)) entry->selected = 1;
  d.selectedIndex = index;
  return epvdevtop(flow, index);
}
