// Session-change and power notices.
#pragma once

#include <cstdint>

#include "protocol/basics.h"

namespace vz::proto {

// The session every process of the station runs in, and the one at the console.
inline constexpr uint32_t kConsoleSession = 1;

// WTSRegisterSessionNotification / WTSUnRegisterSessionNotification.
struct SessionNotify {
  using Reply = Empty;
  uint32_t hwnd = 0;
  uint8_t add = 1;
  uint32_t flags = 0;
  VZ_FIELDS(hwnd, add, flags)
};
// Sends WM_WTSSESSION_CHANGE (event, session) to the registered windows.
struct RaiseSession {
  using Reply = Empty;
  uint32_t event = 0;
  uint32_t session = kConsoleSession;
  VZ_FIELDS(event, session)
};
// Sends WM_POWERBROADCAST (event, data) to every top-level window.
struct RaisePower {
  using Reply = Empty;
  uint32_t event = 0;
  uint64_t data = 0;
  VZ_FIELDS(event, data)
};

}  // namespace vz::proto
