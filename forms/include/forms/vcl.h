// Everything the framework offers, for programs that want it in one include.
#pragma once

#include "forms/classes.h"
#include "forms/comctrls.h"
#include "forms/controls.h"
#include "forms/extctrls.h"
#include "forms/forms.h"
#include "forms/imglist.h"
#include "forms/menus.h"
#include "forms/stdctrls.h"
#include "forms/thread.h"
#include "forms/trayicon.h"
