/*
 * Builds the two-graph Shape for one endpoint from its EndpointInfo and wraps graph 0 as the
 * endpoint's topology object.
 */
#include "mmdevice/topology.h"

#include "mmdevice/parts.h"

namespace vz::mmdevice {

namespace {

PartNode connector(UINT number, std::u16string name, ConnectorType type, DataFlow flow) {
  PartNode n;
  n.type = Connector;
  // A local id combines a type flag with a per-kind number, so connector 0 and subunit 0 get
  // different ids.
  n.local_id = PARTTYPE_FLAG_CONNECTOR | number;
  n.name = std::move(name);
  n.connector_type = type;
  n.flow = flow;
  return n;
}

PartNode subunit(UINT number, std::u16string name, const GUID& subtype) {
  PartNode n;
  n.type = Subunit;
  n.local_id = PARTTYPE_FLAG_SUBUNIT | number;
  n.name = std::move(name);
  n.subtype = subtype;
  return n;
}

// Digits are prepended, so they come out most significant first: 305 gives "305". The do-while
// makes 0 give "0".
std::u16string number_text(uint32_t n) {
  std::u16string s;
  do {
    s.insert(s.begin(), static_cast<char16_t>(u'0' + n % 10));
    n /= 10;
  } while (n);
  return s;
}

}  // namespace

std::shared_ptr<const Shape> make_shape(const EndpointInfo& info) {
  auto shape = std::make_shared<Shape>();
  shape->info = info;
  const bool render = info.key.flow == eRender;

  Graph& endpoint = shape->graphs[0];
  endpoint.device_id = info.id;
  endpoint.parts.push_back(connector(0, u"", Software_Fixed, render ? In : Out));
  // Both graphs' connectors at index 0 are linked to each other.
  endpoint.parts[0].linked = 0;

  Graph& adapter = shape->graphs[1];
  adapter.device_id = u"{2}.\\\\?\\root#vzaudio#" + number_text(info.key.device) +
                      u"#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\" +
                      (render ? u"speaker" : u"microphone");
  adapter.parts.push_back(
      connector(0, render ? u"Speaker" : u"Microphone", Physical_External, render ? Out : In));
  adapter.parts[0].linked = 0;
  // Subunits are numbered in the order they are added. Mute is 1 after a volume subunit, or 0 when
  // there is none.
  UINT subunits = 0;
  if (info.has_volume) {
    adapter.parts.push_back(subunit(subunits++, u"Volume", KSNODETYPE_VOLUME));
    adapter.parts.back().volume = true;
  }
  if (info.has_mute) {
    adapter.parts.push_back(subunit(subunits++, u"Mute", KSNODETYPE_MUTE));
    adapter.parts.back().mute = true;
  }
  adapter.parts.push_back(connector(1, u"Wave", Software_IO, render ? In : Out));

  // The chain from the jack to the wave connector, and back.
  for (size_t i = 0; i + 1 < adapter.parts.size(); ++i) {
    auto& towards_wave = render ? adapter.parts[i].incoming : adapter.parts[i].outgoing;
    auto& towards_jack = render ? adapter.parts[i + 1].outgoing : adapter.parts[i + 1].incoming;
    towards_wave.push_back(i + 1);
    towards_jack.push_back(i);
  }
  return shape;
}

IDeviceTopology* endpoint_topology(const EndpointInfo& info) {
  return new Topology(make_shape(info), 0);
}

}  // namespace vz::mmdevice
