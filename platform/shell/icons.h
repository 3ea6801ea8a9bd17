// Icons and image lists of this process. An icon is a handle naming what it shows.
#pragma once

#include <string>

#include "commctrl.h"

namespace vz::shell {

// The text an icon of this process shows; false for an unknown handle.
bool icon_description(HICON icon, std::string& out);

}  // namespace vz::shell
