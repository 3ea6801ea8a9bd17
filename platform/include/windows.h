// The programs' view of the platform: Windows names and types over the station.
#pragma once

#include "mmsystem.h"
#include "winbase.h"
#include "winerror.h"
#include "winnls.h"
#include "winreg.h"
#include "wintypes.h"
#include "winuser.h"
