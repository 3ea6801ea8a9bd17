// Displays: clients that show the station's windows, tray icons and popup menus on a
// real desktop. A display attaches with DisplayAttach and from then on hears a
// DisplayEvent for each change, naming what changed; it reads the new state itself
// (WindowInfo, ListTray, ListMenus, and a control's own messages), so an event is a
// few bytes whatever the window holds. Controls keep their state in their own process:
// while the shared watch flag counts a display, a control whose state changes tells the
// station with a ControlChanged packet, which the station passes on.
#pragma once

#include <cstdint>

#include "protocol/basics.h"

namespace vz::proto {

enum DisplayChange : uint8_t {
  kDisplayWindow = 1,  // window hwnd was made, or its record (text, style, place) changed
  kDisplayDestroyed,   // window hwnd is gone
  kDisplayControl,     // the state a control keeps (check, position, items) changed
  kDisplayTray,        // an icon of window hwnd was added, changed or removed
  kDisplayMenu,        // popup menu hwnd (its window) was opened or closed
  kDisplayResync,      // events were dropped: read everything again
};

struct DisplayEvent {
  uint8_t change = 0;  // DisplayChange
  uint32_t hwnd = 0;
  VZ_FIELDS(change, hwnd)
};

struct DisplayAttach {
  using Reply = Empty;
  VZ_FIELDS()
};

// A control's word that its state changed (no reply).
struct ControlChanged {
  uint32_t hwnd = 0;
  VZ_FIELDS(hwnd)
};

}  // namespace vz::proto
