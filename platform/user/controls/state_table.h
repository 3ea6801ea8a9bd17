// Per-window state of a control class, kept in the owning process and dropped with
// the window.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "winuser.h"

namespace vz::controls {

template <typename State>
class StateTable {
 public:
  // The window's state, created on first use. Only the owning thread calls this for
  // a given window, but several threads own controls, hence the lock on the table.
  std::shared_ptr<State> get(HWND hwnd) {
    std::lock_guard lock(mu_);
    auto& slot = states_[key(hwnd)];
    if (!slot) slot = std::make_shared<State>();
    return slot;
  }
  void drop(HWND hwnd) {
    std::lock_guard lock(mu_);
    states_.erase(key(hwnd));
  }

 private:
  static uintptr_t key(HWND h) { return reinterpret_cast<uintptr_t>(h); }
  std::mutex mu_;
  std::unordered_map<uintptr_t, std::shared_ptr<State>> states_;
};

}  // namespace vz::controls
