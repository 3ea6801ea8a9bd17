/*
 * Fakes the audio endpoint services (device enumerator, device collections, endpoints, property
 * stores, device topology, connectors, parts and their volume and mute controls) over the one
 * Machine description that machine() returns. The part-level objects hold only a Place into that
 * description and read or write the Machine on every call, so a test that edits an endpoint is
 * seen at once by objects already handed out. A topology walk goes Device, Topology, the connector
 * at position -1, Part, a one-entry parts list, then the next Part along the endpoint's path, one
 * position at a time. Control-change and endpoint-notification registrations sit under one mutex
 * so tests can list them and fire them through NotifyControls. The exported C functions at the end
 * hand out the enumerator and manage task memory.
 */
#include "fake_endpoints.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "functiondiscoverykeys_devpkey.h"

namespace vz::test::fake {

namespace {

// Returned both for a missing default endpoint and when a walk runs past the end of a path.
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x80070490);  // E_NOTFOUND

// Reference counting for every fake: the count starts at 1, so a freshly made object already
// carries the reference its first receiver owns, and the object deletes itself when the count
// reaches zero.
template <typename Interface>
class Object : public Interface {
 public:
  virtual ~Object() = default;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  // Accepts IUnknown or the one interface the object implements; any other request nulls the out
  // pointer and returns E_NOINTERFACE, and a success adds a reference for the caller.
  HRESULT Answer(REFIID iid, REFIID own, void** object) {
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, own)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<Interface*>(this);
    AddRef();
    return S_OK;
  }

 private:
  // Atomic, so references may be taken and dropped from different threads.
  std::atomic<ULONG> refs_{1};
};

// Hands over the reference a new object is born with instead of adding one, so the count stays at
// 1 for the caller.
template <typename T>
HRESULT Give(T* made, void** object) {
  *object = made;
  return S_OK;
}

// The copy includes the terminator and comes from CoTaskMemAlloc, so the receiver frees it with
// CoTaskMemFree or PropVariantClear.
LPWSTR TaskString(const std::u16string& text) {
  auto* copy = static_cast<char16_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(char16_t)));
  std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  return copy;
}

// Where a part is: endpoint `index` of direction `flow`, position `pos` on its path
// (-1: the adapter's connector the endpoint is connected to).
struct Place {
  int flow, index, pos;
  // Looks the endpoint up again on every call instead of keeping a reference, so the fake reflects
  // the Machine as it is now.
  Endpoint& endpoint() const { return machine().endpoints[flow][static_cast<size_t>(index)]; }
  bool isConnector() const {
    // Position -1 is always a connector; along the path the PartSpec's connector flag decides.
    return pos < 0 || endpoint().path[static_cast<size_t>(pos)].connector;
  }
  std::string describe(const char* control) const {
    // For flow 0, index 1, position 2 and control "volume" the line reads "render 1 2 volume", the
    // form registrations() reports.
    return std::string(flow == 0 ? "render " : "capture ") + std::to_string(index) + " " +
           std::to_string(pos) + " " + control;
  }
};

// Guards both the control-change registrations and the endpoint client.
std::mutex g_mu;
// Keyed by callback pointer, so registering the same callback again overwrites its line instead of
// adding one.
std::map<IControlChangeNotify*, std::string> g_registrations;
IMMNotificationClient* g_client = nullptr;

class Volume : public Object<IAudioVolumeLevel> {
 public:
  explicit Volume(Place at) : at_(at) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return Answer(iid, IID_IAudioVolumeLevel, object);
  }
  HRESULT STDMETHODCALLTYPE GetChannelCount(UINT* channels) override {
    *channels = static_cast<UINT>(at_.endpoint().levels.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetLevelRange(UINT channel, float* min, float* max,
                                          float* step) override {
    if (channel >= at_.endpoint().levels.size()) return E_INVALIDARG;
    *min = at_.endpoint().minDb;
    *max = at_.endpoint().maxDb;
    *step = at_.endpoint().stepDb;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetLevel(UINT channel, float* level) override {
    if (channel >= at_.endpoint().levels.size()) return E_INVALIDARG;
    *level = at_.endpoint().levels[channel];
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetLevel(UINT channel, float level, LPCGUID) override {
    if (channel >= at_.endpoint().levels.size()) return E_INVALIDARG;
    at_.endpoint().levels[channel] = level;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetLevelUniform(float level, LPCGUID) override {
    for (float& l : at_.endpoint().levels) l = level;
    return S_OK;
  }
  // Copies only as many levels as both the caller's count and the endpoint's channel count allow.
  HRESULT STDMETHODCALLTYPE SetLevelAllChannels(float levels[], ULONG n, LPCGUID) override {
    for (ULONG i = 0; i < n && i < at_.endpoint().levels.size(); ++i)
      at_.endpoint().levels[i] = levels[i];
    return S_OK;
  }

 private:
  Place at_;
};

class Mute : public Object<IAudioMute> {
 public:
  explicit Mute(Place at) : at_(at) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return Answer(iid, IID_IAudioMute, object);
  }
  HRESULT STDMETHODCALLTYPE SetMute(BOOL mute, LPCGUID) override {
    // Mute state belongs to the endpoint, so every mute part on its path sees the same value;
    // setting always succeeds.
    at_.endpoint().muted = mute;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetMute(BOOL* mute) override {
    // Reading fails with E_FAIL when the part's spec marks its mute as unreadable, while setting
    // still works.
    if (!at_.endpoint().path[static_cast<size_t>(at_.pos)].muteReadable) return E_FAIL;
    *mute = at_.endpoint().muted;
    return S_OK;
  }

 private:
  Place at_;
};

class Part;

class FakeConnector : public Object<IConnector> {
 public:
  explicit FakeConnector(Place at) : at_(at) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  HRESULT STDMETHODCALLTYPE GetType(ConnectorType* type) override {
    *type = Physical_Internal;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataFlow(DataFlow* flow) override {
    *flow = at_.flow == 0 ? In : Out;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ConnectTo(IConnector*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Disconnect() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsConnected(BOOL* connected) override {
    *connected = TRUE;
    return S_OK;
  }
  // The other side of a connector carries on from the same place on the path.
  HRESULT STDMETHODCALLTYPE GetConnectedTo(IConnector** other) override {
    *other = new FakeConnector(at_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetConnectorIdConnectedTo(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDeviceIdConnectedTo(LPWSTR*) override { return E_NOTIMPL; }

 private:
  Place at_;
};

class PartsList : public Object<IPartsList> {
 public:
  explicit PartsList(Place first) : first_(first) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return Answer(iid, IID_IPartsList, object);
  }
  HRESULT STDMETHODCALLTYPE GetCount(UINT* count) override {
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPart(UINT index, IPart** part) override;

 private:
  Place first_;
};

class Part : public Object<IPart> {
 public:
  explicit Part(Place at) : at_(at) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (IsEqualIID(iid, IID_IConnector)) {
      if (!at_.isConnector()) return E_NOINTERFACE;
      return Give(new FakeConnector(at_), object);
    }
    return Answer(iid, IID_IPart, object);
  }
  HRESULT STDMETHODCALLTYPE GetName(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetLocalId(UINT* id) override {
    *id = static_cast<UINT>(at_.pos + 1);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetGlobalId(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPartType(PartType* type) override {
    *type = at_.isConnector() ? Connector : Subunit;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetSubType(GUID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetControlInterfaceCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetControlInterface(UINT, IControlInterface**) override {
    return E_NOTIMPL;
  }
  // Only the direction the signal path runs in leads anywhere.
  HRESULT STDMETHODCALLTYPE EnumPartsIncoming(IPartsList** parts) override {
    return Next(at_.flow == 0, parts);
  }
  HRESULT STDMETHODCALLTYPE EnumPartsOutgoing(IPartsList** parts) override {
    return Next(at_.flow == 1, parts);
  }
  HRESULT STDMETHODCALLTYPE GetTopologyObject(IDeviceTopology**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Activate(DWORD, REFIID iid, void** object) override {
    // Connectors, including the one at position -1, have no controls to activate.
    if (at_.isConnector()) return E_NOINTERFACE;
    const PartSpec& spec = at_.endpoint().path[static_cast<size_t>(at_.pos)];
    // A control is offered only where the part's spec enables it, so a test decides which
    // positions have volume or mute.
    if (IsEqualIID(iid, IID_IAudioVolumeLevel) && spec.volume) return Give(new Volume(at_), object);
    if (IsEqualIID(iid, IID_IAudioMute) && spec.mute) return Give(new Mute(at_), object);
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE RegisterControlChangeCallback(REFGUID iid,
                                                          IControlChangeNotify* notify) override {
    // Each registration adds a reference to the callback, and a successful unregistration releases
    // it; unregistering a callback that was never registered returns E_INVALIDARG.
    std::lock_guard lock(g_mu);
    notify->AddRef();
    g_registrations[notify] =
        at_.describe(IsEqualIID(iid, IID_IAudioVolumeLevel) ? "volume" : "mute");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE UnregisterControlChangeCallback(IControlChangeNotify* notify) override {
    std::lock_guard lock(g_mu);
    if (g_registrations.erase(notify) == 0) return E_INVALIDARG;
    notify->Release();
    return S_OK;
  }

 private:
  HRESULT Next(bool onPath, IPartsList** parts) {
    // From the connector at -1 the next position is 0, so the first list leads to path[0]; a walk
    // against the signal direction or past the last part gets kNotFound.
    const size_t next = static_cast<size_t>(at_.pos + 1);
    if (!onPath || next >= at_.endpoint().path.size()) return kNotFound;
    *parts = new PartsList({at_.flow, at_.index, at_.pos + 1});
    return S_OK;
  }
  Place at_;
};

HRESULT FakeConnector::QueryInterface(REFIID iid, void** object) {
  if (IsEqualIID(iid, IID_IPart)) return Give(new Part(at_), object);
  return Answer(iid, IID_IConnector, object);
}

HRESULT PartsList::GetPart(UINT index, IPart** part) {
  // Only index 0 exists, matching the count of 1.
  if (index != 0) return E_INVALIDARG;
  *part = new Part(first_);
  return S_OK;
}

class Topology : public Object<IDeviceTopology> {
 public:
  explicit Topology(Place endpoint) : at_(endpoint) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return Answer(iid, IID_IDeviceTopology, object);
  }
  HRESULT STDMETHODCALLTYPE GetConnectorCount(UINT* count) override {
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetConnector(UINT index, IConnector** connector) override {
    if (index != 0) return E_INVALIDARG;
    *connector = new FakeConnector(at_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetSubunitCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetSubunit(UINT, ISubunit**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPartById(UINT, IPart**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDeviceId(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetSignalPath(IPart*, IPart*, BOOL, IPartsList**) override {
    return E_NOTIMPL;
  }

 private:
  Place at_;
};

class Store : public Object<IPropertyStore> {
 public:
  explicit Store(Place at) : at_(at) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return Answer(iid, IID_IPropertyStore, object);
  }
  HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override {
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAt(DWORD, PROPERTYKEY*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override {
    // Keys other than the friendly name return S_OK with an empty variant rather than an error.
    PropVariantInit(value);
    if (!IsEqualPropertyKey(key, PKEY_Device_FriendlyName)) return S_OK;
    value->vt = VT_LPWSTR;
    // The string is task memory, released by PropVariantClear below.
    value->pwszVal = TaskString(at_.endpoint().name);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY, REFPROPVARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Commit() override { return E_NOTIMPL; }

 private:
  Place at_;
};

class Device : public Object<IMMDevice> {
 public:
  explicit Device(Place at) : at_(at) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return Answer(iid, IID_IMMDevice, object);
  }
  HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD, PROPVARIANT*, void** object) override {
    if (!IsEqualIID(iid, IID_IDeviceTopology)) return E_NOINTERFACE;
    return Give(new Topology(at_), object);
  }
  HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD, IPropertyStore** store) override {
    // An endpoint whose nameReadable flag is clear fails here, before any name is read.
    if (!at_.endpoint().nameReadable) return E_FAIL;
    *store = new Store(at_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetId(LPWSTR* id) override {
    *id = TaskString(at_.endpoint().id);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetState(DWORD* state) override {
    *state = DEVICE_STATE_ACTIVE;
    return S_OK;
  }

 private:
  Place at_;
};

class Collection : public Object<IMMDeviceCollection> {
 public:
  explicit Collection(int flow) : flow_(flow) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return Answer(iid, IID_IMMDeviceCollection, object);
  }
  HRESULT STDMETHODCALLTYPE GetCount(UINT* count) override {
    *count = static_cast<UINT>(machine().endpoints[flow_].size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Item(UINT index, IMMDevice** device) override {
    if (index >= machine().endpoints[flow_].size()) return E_INVALIDARG;
    *device = new Device({flow_, static_cast<int>(index), -1});
    return S_OK;
  }

 private:
  int flow_;
};

class Enumerator : public Object<IMMDeviceEnumerator> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return Answer(iid, IID_IMMDeviceEnumerator, object);
  }
  HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow flow, DWORD,
                                               IMMDeviceCollection** devices) override {
    // Only render and capture are accepted; the flow value then serves directly as the index into
    // the Machine's endpoint lists, which use 0 for render.
    if (flow != eRender && flow != eCapture) return E_INVALIDARG;
    *devices = new Collection(flow);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow flow, ERole,
                                                    IMMDevice** endpoint) override {
    // A default index of -1, or one beyond the list, means no default and yields kNotFound.
    const int index = machine().defaults[flow];
    if (index < 0 || static_cast<size_t>(index) >= machine().endpoints[flow].size())
      return kNotFound;
    *endpoint = new Device({flow, index, -1});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR, IMMDevice**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE
  RegisterEndpointNotificationCallback(IMMNotificationClient* client) override {
    std::lock_guard lock(g_mu);
    client->AddRef();
    // One client is kept; a second registration replaces the first in g_client.
    g_client = client;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  UnregisterEndpointNotificationCallback(IMMNotificationClient* client) override {
    std::lock_guard lock(g_mu);
    if (g_client != client) return E_INVALIDARG;
    g_client = nullptr;
    client->Release();
    return S_OK;
  }
};

}  // namespace

Machine& machine() {
  // Created on first use and shared by every fake and every test in the program.
  static Machine m;
  return m;
}

std::multiset<std::string> registrations() {
  std::lock_guard lock(g_mu);
  std::multiset<std::string> lines;
  // A multiset, because two callbacks may carry the same description.
  for (const auto& [callback, line] : g_registrations) lines.insert(line);
  return lines;
}

IMMNotificationClient* endpointClient() {
  std::lock_guard lock(g_mu);
  return g_client;
}

void NotifyControls() {
  // The callbacks are copied under the lock and called after it is released, so a callback may
  // register or unregister without blocking on g_mu.
  std::vector<IControlChangeNotify*> callbacks;
  {
    std::lock_guard lock(g_mu);
    for (const auto& entry : g_registrations) callbacks.push_back(entry.first);
  }
  for (IControlChangeNotify* callback : callbacks) callback->OnNotify(0, nullptr);
}

}  // namespace vz::test::fake

// The services themselves, found by the library in this program before the platform.
extern "C" {

// Nothing needs initializing for the fakes.
__attribute__((visibility("default"))) HRESULT CoInitializeEx(LPVOID, DWORD) {
  return S_OK;
}

__attribute__((visibility("default"))) HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN, DWORD,
                                                                REFIID iid, LPVOID* object) {
  // Only the device enumerator can be created; any other class or interface gets E_NOINTERFACE.
  if (!IsEqualCLSID(clsid, CLSID_MMDeviceEnumerator) || !IsEqualIID(iid, IID_IMMDeviceEnumerator))
    return E_NOINTERFACE;
  *object = static_cast<IMMDeviceEnumerator*>(new vz::test::fake::Enumerator);
  return S_OK;
}

__attribute__((visibility("default"))) LPVOID CoTaskMemAlloc(SIZE_T size) {
  // Plain malloc and free, so blocks from TaskString pair with CoTaskMemFree.
  return std::malloc(size);
}

__attribute__((visibility("default"))) void CoTaskMemFree(LPVOID block) {
  std::free(block);
}

__attribute__((visibility("default"))) HRESULT PropVariantClear(PROPVARIANT* value) {
  // Only a string variant owns memory among the values the fakes produce.
  if (value->vt == VT_LPWSTR) CoTaskMemFree(value->pwszVal);
  PropVariantInit(value);
  return S_OK;
}

}  // extern "C"
