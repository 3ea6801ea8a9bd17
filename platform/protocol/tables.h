// Tables shared through sealed memory files (protocol/sealed_memory.h): they answer the
// hot questions without a request. Whoever makes one writes it; everyone it is handed
// to can only read it, and nobody can change its size.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vz::proto {

// The pump table: each thread's slot is a page of its own, which it makes and writes,
// the station is handed with its Hello, and senders get with its queue end.
struct PumpSlot {
  std::atomic<uint64_t> last_pump_ms;  // last time the thread looked at its queue
  std::atomic<uint32_t> waiting;       // non-zero while blocked waiting for messages
  uint32_t unused;
};
static_assert(sizeof(PumpSlot) == 16);
inline constexpr size_t kPumpPageBytes = 4096;
// A thread that has not looked at its queue for this long, while not waiting for
// messages, is hung (SMTO_ABORTIFHUNG).
inline constexpr uint64_t kHungAfterMs = 5000;

// The live-window table: which windows exist, one byte per handle, made by the station
// and handed to every thread with the reply to its Hello. IsWindow is asked far more
// often than windows come and go. Handles beyond the table are asked of the station.
inline constexpr uint32_t kFirstWindowHandle = 0x20000;
inline constexpr uint32_t kWindowHandleStep = 4;
inline constexpr uint32_t kLiveWindowSlots = 1u << 22;
inline bool live_window_slot(uint32_t hwnd, uint32_t& slot) {
  if (hwnd < kFirstWindowHandle || (hwnd - kFirstWindowHandle) % kWindowHandleStep) return false;
  slot = (hwnd - kFirstWindowHandle) / kWindowHandleStep;
  return slot < kLiveWindowSlots;
}

// The watch flag: how many monitors and displays are attached. Senders read it before
// each message between threads and report the message only when monitors is non-zero;
// controls tell the station of their changes only while displays is.
struct WatchFlag {
  std::atomic<uint32_t> monitors;
  std::atomic<uint32_t> displays;
};

}  // namespace vz::proto
