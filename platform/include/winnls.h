// Code pages and text conversion.
#pragma once

#include "wintypes.h"
