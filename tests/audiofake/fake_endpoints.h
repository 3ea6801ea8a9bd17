// A fake of the endpoint services the library is built on, served to it in this test
// program: the program defines the COM entry points itself (and exports them), so the
// library, loaded into it, creates its enumerator here. Tests describe endpoints and
// their signal paths, then read what the library did to them.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "devicetopology.h"
#include "mmdeviceapi.h"

namespace vz::test::fake {

// One part on an endpoint's signal path, in the order the walk meets them.
struct PartSpec {
  bool connector = false;  // a connector leads on into the next device topology
  bool volume = false;
  bool mute = false;
  bool muteReadable = true;
};

struct Endpoint {
  std::u16string id;
  std::u16string name;
  bool nameReadable = true;
  std::vector<PartSpec> path;
  // What the controls on the path hold.
  std::vector<float> levels{-10.0f, -20.0f};  // per channel
  float minDb = -96.0f, maxDb = 0.0f, stepDb = 0.5f;
  BOOL muted = FALSE;
};

struct Machine {
  std::vector<Endpoint> endpoints[2];  // render, capture; all active
  int defaults[2] = {0, 0};            // index of the default, -1 for none
};

// The machine the fake serves; tests set it before the library enumerates.
Machine& machine();

// Registered control-change callbacks: "render 2 volume" means the part at position 2
// of render endpoint 0's... path carries a volume callback. One line per registration.
std::multiset<std::string> registrations();
// The registered endpoint notification client, if any.
IMMNotificationClient* endpointClient();
// Every registered control callback is told of a change.
void NotifyControls();

}  // namespace vz::test::fake
