// What a client process shares among its threads: the station it talks to, the
// pump table, write ends into other threads' queues, and what it knows of windows.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "protocol/sealed_memory.h"
#include "protocol/station_dir.h"
#include "protocol/tables.h"
#include "protocol/transport.h"
#include "wintypes.h"
#include "winuser.h"

namespace vz::client {

// A write end into another thread's queue, and that thread's pump slot.
struct Endpoint {
  uint32_t conn = 0;
  uint32_t pid = 0;
  uint32_t tid = 0;
  transport::Fd fd;
  SharedMapping pump_page;  // read-only; empty when the station gave none
  const proto::PumpSlot* pump() const {
    return static_cast<const proto::PumpSlot*>(pump_page.get());
  }
};

// Who owns a window; never changes during the window's life.
struct WindowOwner {
  uint32_t conn = 0;
  uint32_t pid = 0;
  uint32_t tid = 0;
};

// A window of this process, with its procedure.
struct LocalWindow {
  uint32_t hwnd = 0;
  uint32_t conn = 0;
  uint32_t tid = 0;
  WNDPROC proc = nullptr;
  std::string class_name;
};

class ProcessState {
 public:
  static ProcessState& get();

  const std::string& dir() const { return dir_; }
  const std::string& exe() const { return exe_; }

  // Whether the station's table says the window exists; nullopt when the table cannot
  // tell (not handed over yet, or a handle beyond it).
  std::optional<bool> window_alive(uint32_t hwnd);
  // The live-window table, as the station hands it with each Hello; kept once.
  void adopt_live_table(transport::Fd fd);
  // The station's watch flag, handed with each Hello likewise; null until then.
  void adopt_watch_flag(transport::Fd fd);
  const proto::WatchFlag* watch_flag() const { return watch_.load(std::memory_order_acquire); }

  std::shared_ptr<Endpoint> endpoint(uint32_t conn);  // fetched from the station on a miss
  void forget_endpoint(uint32_t conn);

  bool owner_of(uint32_t hwnd, WindowOwner& out);  // asks the station on a miss

  void add_window(std::shared_ptr<LocalWindow> w);
  std::shared_ptr<LocalWindow> local_window(uint32_t hwnd);
  void remove_window(uint32_t hwnd);
  WNDPROC set_proc(uint32_t hwnd, WNDPROC proc);  // returns the old one, null if not ours

  uint32_t register_message(const std::string& name);

  // Called in a child after fork: the child owns none of the parent's queues or windows.
  void reset_after_fork();

 private:
  ProcessState();

  std::mutex mu_;
  std::string dir_;
  std::string exe_;
  uint32_t pid_ = 0;  // asked for on every message to a window of this process
  SharedMapping live_table_;
  std::atomic<const std::atomic<uint8_t>*> live_{nullptr};
  SharedMapping watch_flag_;
  std::atomic<const proto::WatchFlag*> watch_{nullptr};
  std::unordered_map<uint32_t, std::shared_ptr<Endpoint>> endpoints_;
  std::unordered_map<uint32_t, WindowOwner> owners_;
  std::unordered_map<uint32_t, std::shared_ptr<LocalWindow>> windows_;
  std::unordered_map<std::string, uint32_t> messages_;
};

// Handle values on the wire are 32 bits.
inline uint32_t handle_value(HWND h) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h));
}
inline HWND to_hwnd(uint32_t v) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(v));
}

}  // namespace vz::client
