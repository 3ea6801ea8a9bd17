// An endpoint's device topology and its adapter's, made from what the station says the
// endpoint has. The endpoint's topology is one connector, connected to the adapter's
// jack connector; from the jack the path runs through the volume and mute subunits
// (each only when the device has it) to the adapter's wave connector, which is
// connected to nothing. Going from the jack to the wave connector is going along the
// incoming parts for playback and the outgoing parts for recording, as the signal runs.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "mmdevice/com_object.h"
#include "mmdevice/endpoint_model.h"

namespace vz::mmdevice {

struct PartNode {
  PartType type = Connector;
  UINT local_id = 0;
  std::u16string name;
  GUID subtype{};
  ConnectorType connector_type = Unknown_Connector;
  DataFlow flow = In;
  bool volume = false;  // a subunit's controls
  bool mute = false;
  std::vector<size_t> incoming;
  std::vector<size_t> outgoing;
  int linked = -1;  // a connector's partner in the other topology
};

struct Graph {
  std::u16string device_id;
  std::vector<PartNode> parts;
};

// The two topologies of one endpoint: graphs[0] the endpoint's, graphs[1] the adapter's.
struct Shape {
  EndpointInfo info;
  Graph graphs[2];
};

std::shared_ptr<const Shape> make_shape(const EndpointInfo& info);

// The endpoint's own topology object (what IMMDevice::Activate hands out).
IDeviceTopology* endpoint_topology(const EndpointInfo& info);

}  // namespace vz::mmdevice
