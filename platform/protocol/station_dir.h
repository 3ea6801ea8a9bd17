// Where a station lives, and the shared pump table through which senders can tell
// whether a thread still looks at its queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace vz {

// $VEDAZAZE_STATION, else $XDG_RUNTIME_DIR/vedazaze, else /tmp/vedazaze-$UID.
std::string station_dir();
std::string station_socket_path(const std::string& dir);
std::string station_pump_path(const std::string& dir);

// Creates the directory (mode 0700) when missing and checks that it belongs to
// this user and is closed to others. Returns an empty string or the reason it is unfit.
std::string ensure_private_dir(const std::string& dir);

// Milliseconds on the machine-wide monotonic clock.
uint64_t monotonic_ms();

// One slot per connected thread, in a file every client maps.
struct PumpSlot {
  std::atomic<uint64_t> last_pump_ms;  // last time the thread looked at its queue
  std::atomic<uint32_t> waiting;       // non-zero while blocked waiting for messages
  std::atomic<uint32_t> gen;           // bumped each time the slot is given out
};
static_assert(sizeof(PumpSlot) == 16);

inline constexpr uint32_t kPumpSlots = 16384;

// Which windows exist, one byte per handle, kept by the station in a file every client
// maps: IsWindow is asked far more often than windows come and go. Handles beyond the
// table are asked of the station.
std::string station_windows_path(const std::string& dir);
inline constexpr uint32_t kFirstWindowHandle = 0x20000;
inline constexpr uint32_t kLiveWindowSlots = 1u << 22;
inline bool live_window_slot(uint32_t hwnd, uint32_t& slot) {
  if (hwnd < kFirstWindowHandle || (hwnd - kFirstWindowHandle) % 4) return false;
  slot = (hwnd - kFirstWindowHandle) / 4;
  return slot < kLiveWindowSlots;
}
inline constexpr uint64_t kHungAfterMs = 5000;

}  // namespace vz
