// Machine profiles as the station reads them: any text is refused with a ProfileError
// or accepted, and what is accepted comes back unchanged through the copy the station
// writes for its clients.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "machine/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  vz::machine::Profile profile;
  try {
    profile = vz::machine::parse(text, "fuzz.json");
  } catch (const vz::machine::ProfileError&) {
    return 0;
  }
  if (vz::machine::parse(vz::machine::serialize(profile), "copy.json") != profile) std::abort();
  return 0;
}
