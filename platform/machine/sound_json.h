// The "sound" key of the profile in JSON, for the profile's reader and writer.
#pragma once

#include <nlohmann/json.hpp>

#include "machine/json_reader.h"
#include "machine/sound.h"

namespace vz::machine {

using ordered_json = nlohmann::ordered_json;

Sound read_sound(const Reader& r, const json& v);
ordered_json write_sound(const Sound& sound);

}  // namespace vz::machine
