// Popup menus: TrackPopupMenu shows a menu that any process lists with its items and
// owner, and that ends with a pick (WM_COMMAND to the owner, or the id returned) or a
// dismissal; the station checks what is picked, and a menu goes with its thread.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "client/process_state.h"
#include "client/thread_queue.h"
#include "support/menu_user.h"
#include "support/process.h"
#include "support/station.h"
#include "support/test_window.h"
#include "windows.h"

namespace vz::test {
namespace {

// These are the ids the items are appended with. WM_COMMAND's low word and TPM_RETURNCMD's result
// carry them, so "command 42" in the log means kExit.
enum Command : UINT { kSetup = 40, kAbout = 41, kExit = 42, kTicked = 43 };
// A private message the owner handles by trying a second TrackPopupMenu while the first is still
// open.
constexpr UINT kTryNested = WM_APP + 3;

class Menus : public ::testing::Test {
 protected:
  void SetUp() override {
    // The owner's procedure only writes to log_, so tests compare what it heard afterwards.
    owner_ = make_window([this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      if (m == WM_COMMAND) log_.add("command " + std::to_string(LOWORD(w)));
      if (m == kTryNested) {
        // Runs on this thread inside the open menu's loop; its result and last error are logged
        // rather than asserted.
        const BOOL nested = TrackPopupMenu(menu_, 0, 0, 0, 0, h, nullptr);
        log_.add("nested " + std::to_string(nested) + " error " + std::to_string(GetLastError()));
        return 0;
      }
      return DefWindowProcA(h, m, w, l);
    });
    // Five entries, the separator among them: position 2 is the separator and position 4 is Exit,
    // which the handle test relies on.
    menu_ = CreatePopupMenu();
    AppendMenuA(menu_, MF_STRING, kSetup, "&Setup");
    AppendMenuA(menu_, MF_STRING | MF_CHECKED, kTicked, "Ticked");
    AppendMenuA(menu_, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu_, MF_STRING | MF_GRAYED, kAbout, "&About");
    AppendMenuA(menu_, MF_STRING, kExit, "E&xit");
  }
  void TearDown() override {
    // Both are rebuilt for each test, so every test starts with Ticked checked and About grayed.
    DestroyMenu(menu_);
    DestroyWindow(owner_);
  }
  // What the owner was posted, once the thread has handled it.
  std::vector<std::string> Commands() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    auto lines = log_.lines();
    // Cleared so that each call, and each case of the table test, sees only its own commands.
    log_.clear();
    return lines;
  }
  PrivateStation station_;
  HWND owner_ = nullptr;
  HMENU menu_ = nullptr;
  Log log_;
};

TEST_F(Menus, AnOpenMenuIsListedWithItsItemsAndAPickReachesTheOwner) {
  // MenuUser answers when the menu opens; here it picks Exit by its text, ampersand included.
  MenuUser user(MenuUser::pick("E&xit"));
  EXPECT_EQ(TrackPopupMenu(menu_, TPM_RIGHTBUTTON, 120, 340, 0, owner_, nullptr), TRUE);
  const proto::MenuRecord& seen = user.menu();
  EXPECT_EQ(user.error(), 0u);
  EXPECT_EQ(seen.owner, client::handle_value(owner_));
  EXPECT_EQ(seen.x, 120);
  EXPECT_EQ(seen.y, 340);
  EXPECT_EQ(seen.pid, static_cast<uint32_t>(getpid()));
  EXPECT_EQ(seen.tid, GetCurrentThreadId());
  // Rows follow the appended flags: only the separator sets the third field, MF_CHECKED sets
  // Ticked's fourth, and MF_GRAYED clears About's fifth.
  const std::vector<proto::MenuItemRecord> items = {{"&Setup", kSetup, 0, 0, 1},
                                                    {"Ticked", kTicked, 0, 1, 1},
                                                    {"", 0, 1, 0, 1},
                                                    {"&About", kAbout, 0, 0, 0},
                                                    {"E&xit", kExit, 0, 0, 1}};
  EXPECT_EQ(seen.items, items);
  // The window is looked up only after TrackPopupMenu has returned.
  EXPECT_FALSE(IsWindow(client::to_hwnd(seen.hwnd))) << "the menu's window goes with it";
  EXPECT_TRUE(open_menus().empty());
  EXPECT_EQ(Commands(), std::vector<std::string>{"command 42"});
}

TEST_F(Menus, HowAMenuEndsDecidesWhatTheOwnerHearsAndWhatItReturns) {
  // Without TPM_RETURNCMD the call returns TRUE whether the menu was picked or dismissed; with it,
  // the call returns the picked id or 0. Only a plain pick posts WM_COMMAND.
  struct Case {
    const char* what;
    UINT flags;
    const char* pick;  // "" dismisses
    BOOL result;
    std::vector<std::string> commands;
  } cases[] = {
      {"a pick", 0, "&Setup", TRUE, {"command 40"}},
      {"a dismissal", 0, "", TRUE, {}},
      {"a pick, returned", TPM_RETURNCMD, "Ticked", kTicked, {}},
      {"a dismissal, returned", TPM_RETURNCMD, "", 0, {}},
      {"a pick, not notified", TPM_NONOTIFY, "E&xit", TRUE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty pick string selects MenuUser::dismiss.
    MenuUser user(*c.pick ? MenuUser::pick(c.pick) : MenuUser::dismiss);
    EXPECT_EQ(TrackPopupMenu(menu_, c.flags, 0, 0, 0, owner_, nullptr), c.result);
    EXPECT_EQ(user.error(), 0u);
    // Commands() also clears log_, so one case's WM_COMMAND cannot leak into the next.
    EXPECT_EQ(Commands(), c.commands);
  }
}

// What cannot be picked is refused, and the menu stays open for a choice that can.
TEST_F(Menus, TheStationRefusesWhatCannotBePicked) {
  std::vector<uint32_t> refusals;
  // The callback runs while the menu is open, so its calls reach the station with this menu live
  // on this thread.
  MenuUser user([&](const proto::MenuRecord& m) -> uint32_t {
    proto::Empty e;
    client::ThreadQueue* q = client::ThreadQueue::current();
    // kAbout is grayed, 0 is the separator's id and 999 matches no item; each is expected to be
    // refused with ERROR_INVALID_PARAMETER.
    for (uint32_t id : {uint32_t{kAbout}, uint32_t{0}, uint32_t{999}})
      refusals.push_back(q->call(proto::MenuPick{m.hwnd, id}, e));
    // An hwnd offset from the open menu's is expected to be refused as an invalid window handle.
    refusals.push_back(q->call(proto::MenuPick{m.hwnd + 1000, kSetup}, e));
    refusals.push_back(q->call(proto::MenuShow{m}, e));  // not this thread's window
    return kSetup;
  });
  // Getting kSetup back after the refusals shows the menu stayed open to be picked.
  EXPECT_EQ(TrackPopupMenu(menu_, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), kSetup);
  EXPECT_EQ(user.error(), 0u);
  EXPECT_EQ(refusals, (std::vector<uint32_t>{ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER,
                                             ERROR_INVALID_PARAMETER, ERROR_INVALID_WINDOW_HANDLE,
                                             ERROR_ACCESS_DENIED}));
}

TEST_F(Menus, BadHandlesAndASecondMenuAreRefused) {
  // A handle value that no call here returned.
  EXPECT_FALSE(
      TrackPopupMenu(reinterpret_cast<HMENU>(uintptr_t{0x1234}), 0, 0, 0, 0, owner_, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
  EXPECT_FALSE(TrackPopupMenu(menu_, 0, 0, 0, 0, reinterpret_cast<HWND>(uintptr_t{4}), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(AppendMenuA(menu_, MF_POPUP, 0, "Sub")) << "no submenus here";
  // CheckMenuItem and EnableMenuItem return the item's previous state, so these read back what
  // SetUp gave.
  EXPECT_EQ(CheckMenuItem(menu_, kTicked, MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
  // Position 2 is the separator, which was never checked.
  EXPECT_EQ(CheckMenuItem(menu_, 2, MF_BYPOSITION | MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
  EXPECT_EQ(EnableMenuItem(menu_, kAbout, MF_ENABLED), MF_GRAYED);
  // The separator counts, so the five appended entries give 5.
  EXPECT_EQ(GetMenuItemCount(menu_), 5);
  EXPECT_EQ(GetMenuItemID(menu_, 4), static_cast<UINT>(kExit));

  // While a menu is open on this thread, another cannot be: a message sent to the owner
  // meanwhile, handled inside the menu's loop, tries one.
  MenuUser user([&](const proto::MenuRecord&) -> uint32_t {
    // Sent to a window of this thread, so the procedure runs and logs the nested attempt before
    // kExit is returned.
    SendMessageA(owner_, kTryNested, 0, 0);
    return kExit;
  });
  EXPECT_EQ(TrackPopupMenu(menu_, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), kExit);
  EXPECT_EQ(user.error(), 0u);
  // Read from log_ without Commands(): the sent message was handled at once, and TPM_RETURNCMD
  // posts nothing.
  EXPECT_EQ(log_.lines(), std::vector<std::string>{"nested 0 error 1446"});
}

// vzctl monitor shows a menu opened with its items, the pick, and its close.
TEST_F(Menus, TheMonitorShowsMenusOpenedPickedAndClosed) {
  // The monitor exits after three menu lines, which wait_exit below waits for.
  Process monitor("vzctl", {"monitor", "--kind", "menu", "--count", "3"}, true);
  // The menu is opened only after vzctl's log shows the monitor attached.
  ASSERT_TRUE(eventually(
      [] { return run_vzctl("log").out.find("monitor attached") != std::string::npos; }));
  MenuUser user(MenuUser::pick("Ticked"));
  EXPECT_EQ(TrackPopupMenu(menu_, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), kTicked);
  ASSERT_EQ(monitor.wait_exit(5000), 0);
  const std::vector<std::string> lines = monitor.lines();
  ASSERT_EQ(lines.size(), 3u);
  auto has = [](const std::string& line, const std::string& part) {
    return line.find(part) != std::string::npos;
  };
  EXPECT_TRUE(has(lines[0], " menu open by ")) << lines[0];
  // Items are joined by '|', with the separator written as '-'.
  EXPECT_TRUE(has(lines[0], "items=\"&Setup|Ticked|-|&About|E&xit\"")) << lines[0];
  EXPECT_TRUE(has(lines[1], " menu pick by ")) << lines[1];
  // 43 is kTicked.
  EXPECT_TRUE(has(lines[1], "item=43 \"Ticked\"")) << lines[1];
  EXPECT_TRUE(has(lines[2], " menu close by ")) << lines[2];
}

TEST_F(Menus, AMenuGoesWithItsProcess) {
  // Nothing answers the child's menu, so its TrackPopupMenu keeps the menu open until the child is
  // killed.
  Child child([] {
    HWND owner =
        make_window([](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); });
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 1, "Only");
    TrackPopupMenu(menu, 0, 0, 0, 0, owner, nullptr);
    return 0;
  });
  // Polled, since the child opens its menu on its own schedule.
  ASSERT_TRUE(eventually([] { return open_menus().size() == 1; }));
  EXPECT_EQ(open_menus().front().pid, static_cast<uint32_t>(child.pid()));
  child.kill();
  // The station drops the menu once its process is gone.
  EXPECT_TRUE(eventually([] { return open_menus().empty(); }));
}

}  // namespace
}  // namespace vz::test
