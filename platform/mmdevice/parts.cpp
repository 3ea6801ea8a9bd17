/*
 * Serves device-topology COM objects over one immutable Shape that is shared through shared_ptr. A
 * Topology views one of the shape's two graphs. A PartObject wraps a PartRef and answers as IPart,
 * IConnector or ISubunit. PartsList and ControlInterface are small result objects. Every part
 * handed out is a new object holding the same shape, so it stays usable after the topology that
 * produced it is released. A part's controls activate as VolumeLevel or Mute over the shape's
 * EndpointInfo, and its callbacks register with the Notifier under the endpoint's key.
 */
#include "mmdevice/parts.h"

#include <cstdio>

#include "mmdevice/classes.h"
#include "mmdevice/controls.h"
#include "mmdevice/notifier.h"

namespace vz::mmdevice {

namespace {

// Holds PartRefs, not objects. GetPart builds a new PartObject on each call, so two calls with the
// same index return distinct objects over the same node.
class PartsList : public ComObject<IPartsList> {
 public:
  explicit PartsList(std::vector<PartRef> parts) : parts_(std::move(parts)) {}
  HRESULT STDMETHODCALLTYPE GetCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<UINT>(parts_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPart(UINT index, IPart** part) override {
    if (!part) return E_POINTER;
    *part = nullptr;
    if (index >= parts_.size()) return E_INVALIDARG;
    *part = static_cast<IPart*>(new PartObject(parts_[index]));
    return S_OK;
  }

 private:
  std::vector<PartRef> parts_;
};

class ControlInterface : public ComObject<IControlInterface> {
 public:
  explicit ControlInterface(const GUID& iid) : iid_(iid) {}
  HRESULT STDMETHODCALLTYPE GetName(LPWSTR* name) override {
    // The name is derived only from the IID. Anything other than IID_IAudioMute reads as "Volume".
    return hand_out_text(IsEqualIID(iid_, IID_IAudioMute) ? u"Mute" : u"Volume", name);
  }
  HRESULT STDMETHODCALLTYPE GetIID(GUID* iid) override {
    if (!iid) return E_POINTER;
    *iid = iid_;
    return S_OK;
  }

 private:
  GUID iid_;
};

// Any IID other than IID_IAudioMute maps to kVolume, so both level IIDs share one kind. Callers
// reject unrelated IIDs before calling this.
ControlKind kind_for(REFGUID iid) {
  return IsEqualIID(iid, IID_IAudioMute) ? ControlKind::kMute : ControlKind::kVolume;
}

}  // namespace

std::u16string global_id(const PartRef& ref) {
  // 16 chars is enough: '/' plus 8 hex digits plus the terminator is 10. For example, a local_id
  // of 0x00010002 appends "/00010002" to the owning graph's device id.
  char hex[16];
  std::snprintf(hex, sizeof hex, "/%08X", ref.node().local_id);
  std::u16string id = ref.owner().device_id;
  // The hex text is plain ASCII, so widening it one char at a time gives the same UTF-16 text.
  for (const char* p = hex; *p; ++p) id += static_cast<char16_t>(*p);
  return id;
}

// ---- topology ----

UINT Topology::count_of(PartType type) const {
  UINT n = 0;
  for (const PartNode& p : shape_->graphs[graph_].parts) n += p.type == type ? 1 : 0;
  return n;
}

bool Topology::nth_of(PartType type, UINT index, size_t& part) const {
  const auto& parts = shape_->graphs[graph_].parts;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].type != type) continue;
    // The post-decrement counts down on each match. In an adapter graph of [jack, Volume, Mute,
    // Wave], GetConnector(1) sees index 1 at the jack (it becomes 0), skips both subunits, and
    // returns part 3, the Wave connector.
    if (index-- == 0) {
      part = i;
      return true;
    }
  }
  return false;
}

HRESULT Topology::GetConnectorCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = count_of(Connector);
  return S_OK;
}

HRESULT Topology::GetConnector(UINT index, IConnector** connector) {
  if (!connector) return E_POINTER;
  *connector = nullptr;
  size_t part = 0;
  // An index past the last part of that kind leaves *connector null and returns E_INVALIDARG.
  if (!nth_of(Connector, index, part)) return E_INVALIDARG;
  *connector = static_cast<IConnector*>(new PartObject({shape_, graph_, part}));
  return S_OK;
}

HRESULT Topology::GetSubunitCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = count_of(Subunit);
  return S_OK;
}

HRESULT Topology::GetSubunit(UINT index, ISubunit** subunit) {
  if (!subunit) return E_POINTER;
  *subunit = nullptr;
  size_t part = 0;
  if (!nth_of(Subunit, index, part)) return E_INVALIDARG;
  *subunit = static_cast<ISubunit*>(new PartObject({shape_, graph_, part}));
  return S_OK;
}

HRESULT Topology::GetPartById(UINT id, IPart** part) {
  if (!part) return E_POINTER;
  *part = nullptr;
  const auto& parts = shape_->graphs[graph_].parts;
  for (size_t i = 0; i < parts.size(); ++i) {
    // The lookup is by local_id, not by position. Because ids carry a type flag, connector 0 and
    // subunit 0 do not collide.
    if (parts[i].local_id != id) continue;
    *part = static_cast<IPart*>(new PartObject({shape_, graph_, i}));
    return S_OK;
  }
  return E_INVALIDARG;
}

HRESULT Topology::GetDeviceId(LPWSTR* id) {
  return hand_out_text(shape_->graphs[graph_].device_id, id);
}

HRESULT Topology::GetSignalPath(IPart*, IPart*, BOOL, IPartsList** parts) {
  if (parts) *parts = nullptr;
  return E_NOTIMPL;  // no program here asks for signal paths
}

// ---- parts ----

HRESULT PartObject::QueryInterface(REFIID iid, void** object) {
  // A connector is no subunit and the other way round.
  const bool connector = ref_.node().type == Connector;
  // Every part object implements both interfaces through this class, so the wrong one is refused
  // here. All other IIDs, IPart included, go to the base.
  if ((connector && IsEqualIID(iid, IID_ISubunit)) ||
      (!connector && IsEqualIID(iid, IID_IConnector))) {
    if (object) *object = nullptr;
    return E_NOINTERFACE;
  }
  return ComObject::QueryInterface(iid, object);
}

HRESULT PartObject::GetName(LPWSTR* name) {
  return hand_out_text(ref_.node().name, name);
}

HRESULT PartObject::GetLocalId(UINT* id) {
  if (!id) return E_POINTER;
  *id = ref_.node().local_id;
  return S_OK;
}

HRESULT PartObject::GetGlobalId(LPWSTR* id) {
  return hand_out_text(global_id(ref_), id);
}

HRESULT PartObject::GetPartType(PartType* type) {
  if (!type) return E_POINTER;
  *type = ref_.node().type;
  return S_OK;
}

HRESULT PartObject::GetSubType(GUID* subtype) {
  if (!subtype) return E_POINTER;
  *subtype = ref_.node().subtype;
  return S_OK;
}

std::vector<GUID> PartObject::controls() const {
  std::vector<GUID> out;
  // The order fixes control indices. Volume, when present, is index 0, so a mute-only subunit has
  // IAudioMute at index 0.
  if (ref_.node().volume) out.push_back(IID_IAudioVolumeLevel);
  if (ref_.node().mute) out.push_back(IID_IAudioMute);
  return out;
}

HRESULT PartObject::GetControlInterfaceCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = static_cast<UINT>(controls().size());
  return S_OK;
}

HRESULT PartObject::GetControlInterface(UINT index, IControlInterface** control) {
  if (!control) return E_POINTER;
  *control = nullptr;
  auto list = controls();
  if (index >= list.size()) return E_INVALIDARG;
  *control = new ControlInterface(list[index]);
  return S_OK;
}

HRESULT PartObject::neighbours(const std::vector<size_t>& list, IPartsList** parts) {
  if (!parts) return E_POINTER;
  *parts = nullptr;
  // An empty list gives E_NOTFOUND rather than an empty PartsList. For example, in a playback
  // graph the Wave connector has no incoming parts.
  if (list.empty()) return E_NOTFOUND;
  std::vector<PartRef> refs;
  for (size_t i : list) refs.push_back({ref_.shape, ref_.graph, i});
  *parts = new PartsList(std::move(refs));
  return S_OK;
}

HRESULT PartObject::EnumPartsIncoming(IPartsList** parts) {
  return neighbours(ref_.node().incoming, parts);
}

HRESULT PartObject::EnumPartsOutgoing(IPartsList** parts) {
  return neighbours(ref_.node().outgoing, parts);
}

HRESULT PartObject::GetTopologyObject(IDeviceTopology** topology) {
  if (!topology) return E_POINTER;
  *topology = new Topology(ref_.shape, ref_.graph);
  return S_OK;
}

HRESULT PartObject::Activate(DWORD clsContext, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // At least one CLSCTX_ALL bit must be set; otherwise the call fails before the IID is looked at.
  if ((clsContext & CLSCTX_ALL) == 0) return E_INVALIDARG;
  const EndpointInfo& info = ref_.shape->info;
  // A volume subunit answers both level IIDs with a VolumeLevel built from the whole EndpointInfo,
  // while Mute needs only the endpoint key. Connectors, and any IID a subunit lacks, give
  // E_NOINTERFACE.
  if (ref_.node().volume &&
      (IsEqualIID(iid, IID_IAudioVolumeLevel) || IsEqualIID(iid, IID_IPerChannelDbLevel))) {
    *object = static_cast<IAudioVolumeLevel*>(new VolumeLevel(info));
    return S_OK;
  }
  if (ref_.node().mute && IsEqualIID(iid, IID_IAudioMute)) {
    *object = static_cast<IAudioMute*>(new Mute(info.key));
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT PartObject::RegisterControlChangeCallback(REFGUID iid, IControlChangeNotify* notify) {
  if (!notify) return E_POINTER;
  const bool volume =
      IsEqualIID(iid, IID_IAudioVolumeLevel) || IsEqualIID(iid, IID_IPerChannelDbLevel);
  // An IID that is not a control kind gives E_INVALIDARG. A valid kind this part does not have
  // gives E_NOINTERFACE.
  if (!volume && !IsEqualIID(iid, IID_IAudioMute)) return E_INVALIDARG;
  if (volume ? !ref_.node().volume : !ref_.node().mute) return E_NOINTERFACE;
  // Registration is keyed by endpoint and kind, not by part object. Registering the same notify
  // through two PartObjects of the same subunit stays one registration.
  return Notifier::get().add_control(ref_.shape->info.key, kind_for(iid), notify);
}

HRESULT PartObject::UnregisterControlChangeCallback(IControlChangeNotify* notify) {
  if (!notify) return E_POINTER;
  const PartNode& n = ref_.node();
  bool removed = false;
  // Unregister takes no IID, so it tries every kind this part carries. It succeeds if any one was
  // removed and returns E_NOTFOUND otherwise.
  if (n.volume)
    removed |= Notifier::get().remove_control(ref_.shape->info.key, ControlKind::kVolume, notify);
  if (n.mute)
    removed |= Notifier::get().remove_control(ref_.shape->info.key, ControlKind::kMute, notify);
  return removed ? S_OK : E_NOTFOUND;
}

// ---- connectors ----

HRESULT PartObject::GetType(ConnectorType* type) {
  if (!type) return E_POINTER;
  *type = ref_.node().connector_type;
  return S_OK;
}

HRESULT PartObject::GetDataFlow(DataFlow* flow) {
  if (!flow) return E_POINTER;
  *flow = ref_.node().flow;
  return S_OK;
}

// Topologies are the drivers' and the audio service's to connect.
HRESULT PartObject::ConnectTo(IConnector*) {
  return E_NOTIMPL;
}
HRESULT PartObject::Disconnect() {
  return E_NOTIMPL;
}

bool PartObject::partner(PartRef& out) const {
  int linked = ref_.node().linked;
  if (linked < 0) return false;
  // 1 - graph flips between graphs 0 and 1. make_shape links index 0 of each graph, pairing the
  // endpoint's connector with the adapter's jack. The Wave connector keeps linked at -1, so it has
  // no partner.
  out = {ref_.shape, 1 - ref_.graph, static_cast<size_t>(linked)};
  return true;
}

HRESULT PartObject::IsConnected(BOOL* connected) {
  if (!connected) return E_POINTER;
  PartRef other;
  *connected = partner(other) ? TRUE : FALSE;
  return S_OK;
}

HRESULT PartObject::GetConnectedTo(IConnector** other) {
  if (!other) return E_POINTER;
  *other = nullptr;
  PartRef ref;
  if (!partner(ref)) return E_NOTFOUND;
  *other = static_cast<IConnector*>(new PartObject(ref));
  return S_OK;
}

HRESULT PartObject::GetConnectorIdConnectedTo(LPWSTR* id) {
  if (!id) return E_POINTER;
  *id = nullptr;
  PartRef ref;
  if (!partner(ref)) return E_NOTFOUND;
  return hand_out_text(global_id(ref), id);
}

HRESULT PartObject::GetDeviceIdConnectedTo(LPWSTR* id) {
  if (!id) return E_POINTER;
  *id = nullptr;
  PartRef ref;
  if (!partner(ref)) return E_NOTFOUND;
  // This is the partner graph's device id, so from the endpoint connector it names the adapter.
  return hand_out_text(ref.owner().device_id, id);
}

}  // namespace vz::mmdevice
