// Registry.
#pragma once

#include "wintypes.h"
