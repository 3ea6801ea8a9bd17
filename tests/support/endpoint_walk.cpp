/*
 * Follows an endpoint's device topology one part at a time and fills a WalkResult with the first
 * volume level and mute found and the parts that carry them. Each COM reference is released as
 * soon as the next one is held. across() moves from a connector to the part on its far side. Every
 * pointer is reset to null when released, so releasing twice is harmless.
 */
#include "support/endpoint_walk.h"

namespace vz::test {

namespace {

template <typename T>
void release(T*& p) {
  if (p) p->Release();
  // Nulling lets a pointer be released again without a second Release.
  p = nullptr;
}

// The part connected to the connector, or null.
IPart* across(IConnector* connector) {
  IConnector* other = nullptr;
  IPart* part = nullptr;
  if (SUCCEEDED(connector->GetConnectedTo(&other)))
    other->QueryInterface(IID_IPart, reinterpret_cast<void**>(&part));
  release(other);
  return part;
}

}  // namespace

void WalkResult::release() {
  vz::test::release(volume);
  vz::test::release(mute);
  vz::test::release(volume_part);
  vz::test::release(mute_part);
}

bool walk_topology(IMMDevice* device, EDataFlow flow, WalkResult& out) {
  IDeviceTopology* topology = nullptr;
  if (FAILED(device->Activate(IID_IDeviceTopology, CLSCTX_ALL, nullptr,
                              reinterpret_cast<void**>(&topology))))
    return false;
  IConnector* first = nullptr;
  HRESULT hr = topology->GetConnector(0, &first);
  release(topology);
  if (FAILED(hr)) return false;
  IPart* part = across(first);
  release(first);
  if (!part) return false;
  // The walk goes on until both controls are found or no next part can be had.
  while (part && !(out.volume && out.mute)) {
    ++out.parts_seen;
    IPartsList* list = nullptr;
    IPart* next = nullptr;
    PartType type = Connector;
    hr = flow == eRender ? part->EnumPartsIncoming(&list) : part->EnumPartsOutgoing(&list);
    if (SUCCEEDED(hr)) hr = list->GetPart(0, &next);
    release(list);
    if (SUCCEEDED(hr)) hr = next->GetPartType(&type);
    release(part);
    // Any failure ends the walk, but it still returns true with whatever was found so far.
    if (FAILED(hr)) {
      release(next);
      break;
    }
    part = next;
    // On a connector the walk jumps across it. If there is nothing on the other side, part stays
    // null and the loop ends.
    if (type == Connector) {
      IConnector* c = nullptr;
      part->QueryInterface(IID_IConnector, reinterpret_cast<void**>(&c));
      release(part);
      if (c) part = across(c);
      release(c);
      continue;
    }
    if (!out.volume && SUCCEEDED(part->Activate(CLSCTX_ALL, IID_IAudioVolumeLevel,
                                                reinterpret_cast<void**>(&out.volume)))) {
      // part is released on the next round, so the result takes its own reference to the part
      // carrying the control.
      part->AddRef();
      out.volume_part = part;
    }
    if (!out.mute && SUCCEEDED(part->Activate(CLSCTX_ALL, IID_IAudioMute,
                                              reinterpret_cast<void**>(&out.mute)))) {
      part->AddRef();
      out.mute_part = part;
    }
  }
  // Drops the part still held when the loop ended because both controls were found.
  release(part);
  return true;
}

}  // namespace vz::test
