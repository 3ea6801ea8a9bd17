// Plays the user at a popup menu: on a thread of its own, waits for a menu of this
// process to open, then picks an item or dismisses it, through the station as any
// process would. What the menu held is kept for the test to look at.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "protocol/menus.h"

namespace vz::test {

class MenuUser {
 public:
  // choose is given the open menu and returns the id of the item to pick, 0 to dismiss.
  explicit MenuUser(std::function<uint32_t(const proto::MenuRecord&)> choose,
                    int timeout_ms = 8000);
  ~MenuUser();
  MenuUser(const MenuUser&) = delete;
  MenuUser& operator=(const MenuUser&) = delete;

  // Waits for the thread; the menu it acted on (hwnd 0 when none opened in time) and
  // the station's answer to the pick or dismissal.
  const proto::MenuRecord& menu();
  uint32_t error();

  // Choosers: the item whose text is `text`, or a dismissal.
  static std::function<uint32_t(const proto::MenuRecord&)> pick(const std::string& text);
  static uint32_t dismiss(const proto::MenuRecord&) { return 0; }

 private:
  void join();

  std::thread thread_;
  proto::MenuRecord menu_;
  uint32_t error_ = 0;
};

// The open menus, as any process lists them.
std::vector<proto::MenuRecord> open_menus();

}  // namespace vz::test
