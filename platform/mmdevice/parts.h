// The COM objects over a Shape: a device topology, its parts (one class for
// connectors and subunits: each answers only for its own kind), lists of parts, and
// the description of a part's control.
#pragma once

#include <memory>
#include <vector>

#include "mmdevice/topology.h"

namespace vz::mmdevice {

// A place in a Shape: which graph, which part.
struct PartRef {
  std::shared_ptr<const Shape> shape;
  int graph = 0;
  size_t part = 0;

  const PartNode& node() const { return shape->graphs[graph].parts[part]; }
  const Graph& owner() const { return shape->graphs[graph]; }
};

class Topology : public ComObject<IDeviceTopology> {
 public:
  Topology(std::shared_ptr<const Shape> shape, int graph)
      : shape_(std::move(shape)), graph_(graph) {}
  HRESULT STDMETHODCALLTYPE GetConnectorCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetConnector(UINT index, IConnector** connector) override;
  HRESULT STDMETHODCALLTYPE GetSubunitCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetSubunit(UINT index, ISubunit** subunit) override;
  HRESULT STDMETHODCALLTYPE GetPartById(UINT id, IPart** part) override;
  HRESULT STDMETHODCALLTYPE GetDeviceId(LPWSTR* id) override;
  HRESULT STDMETHODCALLTYPE GetSignalPath(IPart* from, IPart* to, BOOL rejectMixedPaths,
                                          IPartsList** parts) override;

 private:
  // The index-th part of a kind, in the graph's order.
  bool nth_of(PartType type, UINT index, size_t& part) const;
  UINT count_of(PartType type) const;

  std::shared_ptr<const Shape> shape_;
  int graph_;
};

class PartObject : public ComObject<IPart, IConnector, ISubunit> {
 public:
  explicit PartObject(PartRef ref) : ref_(std::move(ref)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;

  // IPart
  HRESULT STDMETHODCALLTYPE GetName(LPWSTR* name) override;
  HRESULT STDMETHODCALLTYPE GetLocalId(UINT* id) override;
  HRESULT STDMETHODCALLTYPE GetGlobalId(LPWSTR* id) override;
  HRESULT STDMETHODCALLTYPE GetPartType(PartType* type) override;
  HRESULT STDMETHODCALLTYPE GetSubType(GUID* subtype) override;
  HRESULT STDMETHODCALLTYPE GetControlInterfaceCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetControlInterface(UINT index, IControlInterface** control) override;
  HRESULT STDMETHODCALLTYPE EnumPartsIncoming(IPartsList** parts) override;
  HRESULT STDMETHODCALLTYPE EnumPartsOutgoing(IPartsList** parts) override;
  HRESULT STDMETHODCALLTYPE GetTopologyObject(IDeviceTopology** topology) override;
  HRESULT STDMETHODCALLTYPE Activate(DWORD clsContext, REFIID iid, void** object) override;
  HRESULT STDMETHODCALLTYPE RegisterControlChangeCallback(REFGUID iid,
                                                          IControlChangeNotify* notify) override;
  HRESULT STDMETHODCALLTYPE UnregisterControlChangeCallback(IControlChangeNotify* notify) override;

  // IConnector
  HRESULT STDMETHODCALLTYPE GetType(ConnectorType* type) override;
  HRESULT STDMETHODCALLTYPE GetDataFlow(DataFlow* flow) override;
  HRESULT STDMETHODCALLTYPE ConnectTo(IConnector* other) override;
  HRESULT STDMETHODCALLTYPE Disconnect() override;
  HRESULT STDMETHODCALLTYPE IsConnected(BOOL* connected) override;
  HRESULT STDMETHODCALLTYPE GetConnectedTo(IConnector** other) override;
  HRESULT STDMETHODCALLTYPE GetConnectorIdConnectedTo(LPWSTR* id) override;
  HRESULT STDMETHODCALLTYPE GetDeviceIdConnectedTo(LPWSTR* id) override;

 private:
  HRESULT neighbours(const std::vector<size_t>& list, IPartsList** parts);
  // The connector this one is connected to; false when it is connected to nothing.
  bool partner(PartRef& out) const;
  std::vector<GUID> controls() const;

  PartRef ref_;
};

// "{id of the device}/0001000N": a part's name across topologies.
std::u16string global_id(const PartRef& ref);

}  // namespace vz::mmdevice
