// The name tail of an endpoint name: "Speakers (USB Audio Device)" ends in
// "(USB Audio Device)", the adapter's name, which is what the panel searches.
#include <cstring>

#include "Audiomixer.h"

namespace vz::panel {

const char* TAudioMixer::VistaSearchDevName(const char* name, const char* search) {
  if (!name) return nullptr;
  const char* tail = std::strrchr(name, '(');
  if (!tail) return nullptr;
  if (search && std::strstr(tail, search) == nullptr) return nullptr;
  return tail;
}

}  // namespace vz::panel
