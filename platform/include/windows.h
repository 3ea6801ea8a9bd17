// The programs' view of the platform: Windows names and types over the station.
#pragma once

#include "wintypes.h"
#include "winerror.h"
#include "winuser.h"
#include "winbase.h"
#include "winreg.h"
#include "winnls.h"
