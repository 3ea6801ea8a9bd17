/*
 * Plays the user from a background thread that polls open_menus() until a menu of this process
 * appears or timeout_ms passes, lets the chooser decide, then picks or dismisses it through the
 * current thread queue. menu() and error() join the thread first, so they read its results only
 * after it has written them.
 */
#include "support/menu_user.h"

#include <unistd.h>

#include <chrono>

#include "client/thread_queue.h"

namespace vz::test {

std::vector<proto::MenuRecord> open_menus() {
  proto::MenuList list;
  client::ThreadQueue* q = client::ThreadQueue::current();
  // Empty when this thread has no queue or the listing call returns nonzero.
  if (!q || q->call(proto::ListMenus{}, list) != 0) return {};
  return list.menus;
}

MenuUser::MenuUser(std::function<uint32_t(const proto::MenuRecord&)> choose, int timeout_ms) {
  const auto pid = static_cast<uint32_t>(::getpid());
  thread_ = std::thread([this, choose, timeout_ms, pid] {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < give_up) {
      for (const proto::MenuRecord& m : open_menus()) {
        if (m.pid != pid) continue;
        menu_ = m;
        const uint32_t id = choose(m);
        proto::Empty e;
        client::ThreadQueue* q = client::ThreadQueue::current();
        // Only the first menu of this pid is acted on, and then the thread ends; a zero id from
        // the chooser means dismiss.
        error_ =
            id ? q->call(proto::MenuPick{m.hwnd, id}, e) : q->call(proto::MenuDismiss{m.hwnd}, e);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
}

MenuUser::~MenuUser() {
  join();
}

void MenuUser::join() {
  if (thread_.joinable()) thread_.join();
}

const proto::MenuRecord& MenuUser::menu() {
  join();
  return menu_;
}

uint32_t MenuUser::error() {
  join();
  return error_;
}

std::function<uint32_t(const proto::MenuRecord&)> MenuUser::pick(const std::string& text) {
  return [text](const proto::MenuRecord& m) -> uint32_t {
    for (const proto::MenuItemRecord& item : m.items)
      if (!item.separator && item.text == text) return item.id;
    return 0;
  };
}

}  // namespace vz::test
