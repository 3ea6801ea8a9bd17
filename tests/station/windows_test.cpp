// What the station keeps about windows, as seen from another process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>

#include "support/station.h"
#include "support/test_window.h"

namespace vz::test {
namespace {

using Lines = std::vector<std::string>;

// Leaves every message to the default procedure.
LRESULT plain(HWND h, UINT m, WPARAM w, LPARAM l) {
  return DefWindowProcA(h, m, w, l);
}

class Windows : public ::testing::Test {
 protected:
  PrivateStation station;
};

// A child process builds a small window tree and waits; the test reads it from outside.
TEST_F(Windows, AnotherProcessSeesClassTitleStylesTreeAndProperties) {
  // The pipe carries the child's window handles to this process.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The child process makes the windows and pumps messages until kQuitPump arrives.
  Child child([&] {
    HWND top = make_window(plain, "Remote Main", WS_OVERLAPPEDWINDOW);
    SetWindowLongA(top, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
    HWND button = CreateWindowExA(0, "Button", "Press", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top,
                                  reinterpret_cast<HMENU>(1001), nullptr, nullptr);
    SetPropA(top, "VzMarker", reinterpret_cast<HANDLE>(0x5150));
    HWND dialog =
        CreateWindowExA(0, "#32770", "", WS_POPUP, 0, 0, 0, 0, top, nullptr, nullptr, nullptr);
    send_handle(fds[1], top);
    send_handle(fds[1], button);
    send_handle(fds[1], dialog);
    pump();
    return 0;
  });
  HWND top = receive_handle(fds[0]);
  HWND button = receive_handle(fds[0]);
  HWND dialog = receive_handle(fds[0]);
  char text[64];
  // 12 is the length of "VzTestWindow" without its NUL.
  EXPECT_EQ(GetClassNameA(top, text, sizeof text), 12);
  EXPECT_STREQ(text, "VzTestWindow");
  GetClassNameA(button, text, sizeof text);
  EXPECT_STREQ(text, "Button");
  GetWindowTextA(top, text, sizeof text);
  EXPECT_STREQ(text, "Remote Main");
  // The window is never shown before this check, so WS_VISIBLE is absent and the style is exactly
  // WS_OVERLAPPEDWINDOW. Both sides are cast to DWORD so they compare as unsigned.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(top, GWL_STYLE)),
            static_cast<DWORD>(WS_OVERLAPPEDWINDOW));
  EXPECT_EQ(GetWindowLongA(top, GWL_EXSTYLE), WS_EX_TOOLWINDOW);
  EXPECT_EQ(GetParent(button), top);
  // The HMENU given at creation, 1001, is the control's id, and it is found in both directions.
  EXPECT_EQ(GetDlgCtrlID(button), 1001);
  EXPECT_EQ(GetDlgItem(top, 1001), button);
  DWORD pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(top, &pid), 0u);
  EXPECT_EQ(pid, static_cast<DWORD>(child.pid()));
  EXPECT_EQ(GetPropA(top, "vzmarker"), reinterpret_cast<HANDLE>(0x5150));
  // Another process may add and remove properties. RemovePropA hands back the stored value.
  EXPECT_TRUE(SetPropA(top, "FromOutside", reinterpret_cast<HANDLE>(7)));
  EXPECT_EQ(RemovePropA(top, "FromOutside"), reinterpret_cast<HANDLE>(7));
  EXPECT_EQ(GetPropA(top, "FromOutside"), nullptr);

  // Visibility: a visible child of a hidden window is not visible.
  EXPECT_FALSE(IsWindowVisible(top));
  EXPECT_FALSE(IsWindowVisible(button));
  // ShowWindow returns the earlier visibility: false here because top was hidden. The SW_MINIMIZE
  // call two lines on returns true because top was then visible.
  EXPECT_FALSE(ShowWindow(top, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(button));
  EXPECT_TRUE(ShowWindow(top, SW_MINIMIZE));
  EXPECT_TRUE(IsIconic(top));
  ShowWindow(top, SW_RESTORE);
  EXPECT_FALSE(IsIconic(top));

  // Class names in FindWindowA are matched without regard to case.
  EXPECT_EQ(FindWindowA("vztestwindow", "Remote Main"), top);
  EXPECT_EQ(FindWindowA(nullptr, "No Such Title"), nullptr);
  std::vector<HWND> children;
  EnumChildWindows(
      top,
      [](HWND h, LPARAM l) {
        reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&children));
  EXPECT_EQ(children, std::vector<HWND>{button});
  // Only the owning thread may destroy a window, and only the owning process may set
  // the addresses it calls.
  EXPECT_FALSE(DestroyWindow(top));
  // A refused set returns 0 and leaves ERROR_ACCESS_DENIED as the last error.
  EXPECT_EQ(SetWindowLongA(top, GWL_WNDPROC, 0x1234), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(SetWindowLongA(dialog, 8 /* DWLP_DLGPROC */, 0x1234), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // The refused set left the dialog procedure slot at 0.
  EXPECT_EQ(GetWindowLongA(dialog, 8), 0);
  // Returns the previous value, 0, and the new value then reads back.
  EXPECT_EQ(SetWindowLongA(dialog, 16 /* DWLP_USER */, 0x1234), 0);  // other slots are open
  EXPECT_EQ(GetWindowLongA(dialog, 16), 0x1234);
  EXPECT_TRUE(SetForegroundWindow(top));
  EXPECT_EQ(GetForegroundWindow(), top);
  // Ends the child's pump, so the child returns 0.
  PostMessageA(top, kQuitPump, 0, 0);
  EXPECT_EQ(child.wait(), 0);
  // The station notices the exit on its own time.
  EXPECT_TRUE(eventually([&] { return !IsWindow(button); }));
}

TEST_F(Windows, EnumerationSeesTheCallersDesktop) {
  HWND here = make_window(plain, "on default");
  HWND elsewhere = nullptr;
  HDESK other = nullptr;
  WindowThread away(plain, [&] {
    other = CreateDesktopA("VzTestEnum", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    SetThreadDesktop(other);
  });
  elsewhere = away.hwnd();
  auto collect = [](HWND h, LPARAM l) -> BOOL {
    reinterpret_cast<std::set<HWND>*>(l)->insert(h);
    return TRUE;
  };
  std::set<HWND> mine, theirs;
  // EnumWindows sees only the caller's desktop, while EnumDesktopWindows is asked for the other
  // one.
  EnumWindows(collect, reinterpret_cast<LPARAM>(&mine));
  EnumDesktopWindows(other, collect, reinterpret_cast<LPARAM>(&theirs));
  EXPECT_TRUE(mine.count(here));
  EXPECT_FALSE(mine.count(elsewhere));
  EXPECT_EQ(theirs, std::set<HWND>{elsewhere});
  EXPECT_EQ(FindWindowA(nullptr, "on default"), here);
  // A thread that owns windows cannot move to another desktop.
  EXPECT_FALSE(SetThreadDesktop(other));
  DestroyWindow(here);
}

// As Windows documents: a desktop a thread of the caller is on cannot be closed; once
// the thread has left it, its last handle closes it and it goes.
TEST_F(Windows, ADesktopInUseCannotBeClosedAndGoesWithItsLastHandle) {
  const HDESK home = GetThreadDesktop(GetCurrentThreadId());
  HDESK desk = CreateDesktopA("VzTestClose", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  ASSERT_TRUE(desk);
  // Opening by name returns the same handle value, and the desktop now holds two handle
  // references.
  HDESK again = OpenDesktopA("VzTestClose", 0, FALSE, GENERIC_ALL);
  ASSERT_EQ(again, desk);
  ASSERT_TRUE(SetThreadDesktop(desk));
  // The thread is on the desktop, so closing fails with ERROR_BUSY.
  EXPECT_FALSE(CloseDesktop(desk));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
  ASSERT_TRUE(SetThreadDesktop(home));
  EXPECT_TRUE(CloseDesktop(desk));
  EXPECT_EQ(OpenDesktopA("VzTestClose", 0, FALSE, GENERIC_ALL), desk) << "one handle is left";
  EXPECT_TRUE(CloseDesktop(desk));  // the one OpenDesktopA just gave
  EXPECT_TRUE(CloseDesktop(desk));
  EXPECT_EQ(OpenDesktopA("VzTestClose", 0, FALSE, GENERIC_ALL), nullptr) << "it is gone";
  EXPECT_FALSE(CloseDesktop(desk));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // GetThreadDesktop opened no handle, so there is nothing to close.
  EXPECT_FALSE(CloseDesktop(home)) << "no handle of the default desktop was opened";
}

TEST_F(Windows, HandlesAreNeverReused) {
  std::set<HWND> seen;
  HWND last = nullptr;
  // 200 create-and-destroy rounds. A repeated handle would make the set insert fail.
  for (int i = 0; i < 200; ++i) {
    HWND h = make_window(plain);
    ASSERT_TRUE(seen.insert(h).second);
    ASSERT_TRUE(DestroyWindow(h));
    last = h;
  }
  EXPECT_FALSE(IsWindow(last));
  // A message sent to a destroyed handle returns 0 and sets ERROR_INVALID_WINDOW_HANDLE.
  EXPECT_EQ(SendMessageA(last, WM_USER, 0, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// These are globals because front_proc must be a plain function pointer and cannot capture.
// g_original holds the procedure that SetWindowLongA replaced.
Log g_chain;
WNDPROC g_original = nullptr;
LRESULT CALLBACK front_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER + 1) g_chain.add("front");
  return CallWindowProcA(g_original, h, m, w, l);
}

TEST_F(Windows, SubclassingPutsAProcedureInFront) {
  HWND w = make_window([](HWND h, UINT m, WPARAM wp, LPARAM l) -> LRESULT {
    if (m == WM_USER + 1) {
      g_chain.add("original");
      return 9;
    }
    return DefWindowProcA(h, m, wp, l);
  });
  g_original = reinterpret_cast<WNDPROC>(
      SetWindowLongA(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(front_proc)));
  ASSERT_NE(g_original, nullptr);
  EXPECT_EQ(GetWindowLongA(w, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(front_proc));
  // Sent from another thread, the message still meets the front procedure first.
  std::thread sender([&] { EXPECT_EQ(SendMessageA(w, WM_USER + 1, 0, 0), 9); });
  ASSERT_TRUE(eventually([&] {
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    return g_chain.lines().size() == 2;
  }));
  sender.join();
  EXPECT_EQ(g_chain.lines(), (Lines{"front", "original"}));
  DestroyWindow(w);
}

TEST_F(Windows, QuitAndTimers) {
  int ticks = 0;
  HWND w = make_window([&](HWND h, UINT m, WPARAM wp, LPARAM l) -> LRESULT {
    // On the third tick the timer is killed and a quit with code 5 is posted.
    if (m == WM_TIMER && wp == 7 && ++ticks == 3) {
      KillTimer(h, 7);
      PostQuitMessage(5);
    }
    return DefWindowProcA(h, m, wp, l);
  });
  ASSERT_EQ(SetTimer(w, 7, 10, nullptr), 7u);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 5u);
  EXPECT_EQ(ticks, 3);
  // The timer was already killed on the third tick, so there is none left to kill.
  EXPECT_FALSE(KillTimer(w, 7));
  // Timers belong to windows of the calling thread only.
  WindowThread other(plain);
  // SetTimer on another thread's window fails with 0.
  EXPECT_EQ(SetTimer(other.hwnd(), 1, 10, nullptr), 0u);
  DestroyWindow(w);
}

}  // namespace
}  // namespace vz::test
