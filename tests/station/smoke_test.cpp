/*
 * Checks the station end to end with two processes: the Child makes an Echo window and writes its
 * handle down a pipe, and the test then sends to it from outside. The user message answers twice
 * wParam (21 gives 42), WM_COPYDATA answers the byte count that arrived (1000), and the title
 * reads back. Killing the Child must, in time, make the handle stop being a window.
 */
#include <gtest/gtest.h>

#include <thread>

#include "support/station.h"
#include "windows.h"

namespace {

LRESULT CALLBACK echo_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER + 1) return static_cast<LRESULT>(w * 2);
  if (m == WM_COPYDATA) {
    auto* cds = reinterpret_cast<COPYDATASTRUCT*>(l);
    return static_cast<LRESULT>(cds->cbData);
  }
  return DefWindowProcA(h, m, w, l);
}

TEST(Smoke, CrossProcessSend) {
  vz::test::PrivateStation station;
  WNDCLASSA wc{};
  wc.lpfnWndProc = echo_proc;
  wc.lpszClassName = "Echo";
  ASSERT_TRUE(RegisterClassA(&wc));
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  vz::test::Child child([&] {
    HWND h = CreateWindowExA(0, "Echo", "echo", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    uint32_t v = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h));
    // The handle crosses the pipe as 4 bytes; exit code 3 marks a short write.
    if (write(fds[1], &v, 4) != 4) return 3;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    return 0;
  });
  uint32_t v = 0;
  ASSERT_EQ(read(fds[0], &v, 4), 4);
  HWND h = reinterpret_cast<HWND>(static_cast<uintptr_t>(v));
  ASSERT_TRUE(IsWindow(h));
  EXPECT_EQ(SendMessageA(h, WM_USER + 1, 21, 0), 42);
  std::string text(1000, 'x');
  COPYDATASTRUCT cds{0, static_cast<DWORD>(text.size()), text.data()};
  EXPECT_EQ(SendMessageA(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 1000);
  char title[32];
  // 4 is the length of "echo" without its terminator.
  EXPECT_EQ(GetWindowTextA(h, title, sizeof title), 4);
  EXPECT_STREQ(title, "echo");
  child.kill();
  EXPECT_TRUE(vz::test::eventually([&] { return !IsWindow(h); }));
}

}  // namespace
