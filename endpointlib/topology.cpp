// The topology walk: from the selected endpoint's connector into the adapter, along
// the first neighbour of each part, until a volume and a mute control are found.
#include "library_state.h"

namespace vz::epv {

namespace {

// A walk through a looping topology would never end; real paths are a few parts.
constexpr int kMaxPartsWalked = 256;

// The part at the other end of a connector, in the next device topology.
ComPtr<IPart> PartConnectedTo(IConnector* connector) {
  ComPtr<IConnector> other;
  if (FAILED(connector->GetConnectedTo(other.put()))) return {};
  return query<IPart>(other, IID_IPart);
}

// The adapter-side part the endpoint's connector 0 leads to.
ComPtr<IPart> FirstAdapterPart(IMMDevice* endpoint) {
  ComPtr<IDeviceTopology> topology;
  ComPtr<IConnector> connector;
  if (FAILED(endpoint->Activate(IID_IDeviceTopology, CLSCTX_ALL, nullptr, topology.put_void())) ||
      FAILED(topology->GetConnector(0, connector.put())))
    return {};
  return PartConnectedTo(connector.get());
}

// The first part next to `part` in the direction of the signal path.
ComPtr<IPart> NextPart(IPart* part, int flow) {
  ComPtr<IPartsList> parts;
  HRESULT hr =
      flow == 0 ? part->EnumPartsIncoming(parts.put()) : part->EnumPartsOutgoing(parts.put());
  ComPtr<IPart> next;
  if (FAILED(hr) || FAILED(parts->GetPart(0, next.put()))) return {};
  return next;
}

struct Walk {
  int flow;
  EndpointEntry* entry;  // null for an endpoint past the table's end
  bool volumeFound = false;
  bool muteFound = false;
  bool result = false;

  // Takes the subunit's controls that are still missing; true when both are found.
  bool VisitSubunit(Direction& d, IPart* part) {
    if (!volumeFound) {
      d.volume.reset();
      if (SUCCEEDED(part->Activate(CLSCTX_ALL, IID_IAudioVolumeLevel, d.volume.put_void()))) {
        d.volumeCallback.MoveTo(part, IID_IAudioVolumeLevel);
        volumeFound = result = true;
        if (muteFound) return true;
      } else {
        d.volume.reset();
      }
    }
    if (!muteFound) {
      d.mute.reset();
      if (SUCCEEDED(part->Activate(CLSCTX_ALL, IID_IAudioMute, d.mute.put_void()))) {
        d.muteCallback.MoveTo(part, IID_IAudioMute);
        BOOL muted = FALSE;
        if (SUCCEEDED(d.mute->GetMute(&muted))) result = true;
        if (entry) entry->hasMute = 1;
        muteFound = true;
        if (volumeFound) return true;
      } else {
        d.mute.reset();
        if (entry) entry->hasMute = 0;
      }
    }
    return false;
  }
};

}  // namespace

}  // namespace vz::epv

using namespace vz::epv;

extern "C" bool WINAPI epvdevtop(int flow, int index) {
  Direction& d = DirectionOf(flow);
  // Controls found on another endpoint must not stay when this walk finds none.
  DropControls(d);
  if (!d.selected) return false;
  ComPtr<IPart> part = FirstAdapterPart(d.selected.get());
  if (!part) return false;
  Walk walk{FlowIndex(flow), EntryAt(flow, index)};
  for (int step = 0; step < kMaxPartsWalked; ++step) {
    ComPtr<IPart> next = NextPart(part.get(), walk.flow);
    PartType type;
    if (!next || FAILED(next->GetPartType(&type))) break;
    if (type == Connector) {
      ComPtr<IConnector> connector = query<IConnector>(next, IID_IConnector);
      if (!connector) break;
      part = PartConnectedTo(connector.get());
      if (!part) break;
      continue;
    }
    if (walk.VisitSubunit(d, next.get())) break;
    part = std::move(next);
  }
  return walk.result;
}
