// The machine profile a client process runs on: <station dir>/profile.json, read once
// on first use, or the built-in default when the station wrote none.
#pragma once

#include <memory>

#include "machine/profile.h"

namespace vz::machine {

std::shared_ptr<const Profile> current();

// Replaces the process's profile (tests run one process on several machines).
void set_current(Profile profile);

}  // namespace vz::machine
