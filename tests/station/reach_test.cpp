// Who a message reaches: broadcasts and desktops, registered numbers, data blocks,
// and what happens when the receiving process dies.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "support/station.h"
#include "support/test_window.h"

namespace vz::test {
namespace {

using namespace std::chrono;
using Lines = std::vector<std::string>;

class Reach : public ::testing::Test {
 protected:
  PrivateStation station;
  Log log;
};

TEST_F(Reach, BroadcastReachesEveryTopLevelWindowOfTheDesktopOnly) {
  const UINT msg = RegisterWindowMessageA("VzTestBroadcast");
  // counter makes procedures that log their name and wparam for the registered message; name is
  // copied into each closure, and log is captured by reference.
  auto counter = [&](const char* name) {
    return [&, name](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      if (m == msg) {
        log.add(std::string(name) + " " + std::to_string(w));
        return 1;
      }
      return DefWindowProcA(h, m, w, l);
    };
  };
  HWND own = make_window(counter("own"));
  // A child control is not a top-level window, so no control line may appear.
  HWND child_control = make_window(counter("control"), "", WS_CHILD, own, 5);
  WindowThread same_desktop(counter("thread"));
  // The setup function moves this thread onto a newly created desktop, so its window lives there.
  WindowThread other_desktop(counter("other"), [] {
    HDESK d = CreateDesktopA("VzTestOther", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    ASSERT_TRUE(SetThreadDesktop(d));
  });
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The child writes r once its window exists and p when the broadcast reaches it.
  Child process([&] {
    make_window(
        [&](HWND h, UINT m, WPARAM wp, LPARAM l) -> LRESULT {
          if (m == msg) {
            if (::write(fds[1], "p", 1) != 1) return 0;
            return 1;
          }
          return DefWindowProcA(h, m, wp, l);
        },
        "VzBroadcastChild");
    if (::write(fds[1], "r", 1) != 1) return 1;
    pump();
    return 0;
  });
  char c = 0;
  // Waiting for r makes sure the child's window exists before the broadcast.
  ASSERT_EQ(::read(fds[0], &c, 1), 1);
  ASSERT_EQ(c, 'r');

  // A sent broadcast returns only after the receivers have handled it, so the log can be read
  // right away.
  SendMessageA(HWND_BROADCAST, msg, 1, 0);
  ASSERT_EQ(::read(fds[0], &c, 1), 1);
  EXPECT_EQ(c, 'p');  // the other process's window got it
  auto lines = log.lines();
  // The windows run on different threads, so the lines are sorted before they are compared.
  std::sort(lines.begin(), lines.end());
  // Only this desktop's top-level windows log: own and thread, but not other and not control.
  EXPECT_EQ(lines, (Lines{"own 1", "thread 1"}));

  // From the other desktop, a broadcast reaches only that desktop's windows.
  log.clear();
  HWND other = other_desktop.hwnd();
  std::promise<void> done;
  WindowThread broadcaster(
      [](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); },
      [&] {
        // The desktop is found through the thread that owns the other desktop's window.
        SetThreadDesktop(GetThreadDesktop(GetWindowThreadProcessId(other, nullptr)));
        SendMessageA(HWND_BROADCAST, msg, 2, 0);
        done.set_value();
      });
  done.get_future().wait();
  // Only the window on that desktop logs; own and thread stay silent.
  EXPECT_EQ(log.lines(), Lines{"other 2"});
  (void)child_control;
  PostMessageA(FindWindowA(nullptr, "VzBroadcastChild"), kQuitPump, 0, 0);
  EXPECT_EQ(process.wait(), 0);
  DestroyWindow(own);
}

TEST_F(Reach, CopyDataArrivesIntactAcrossProcesses) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Child child([&] {
    HWND w = make_window([](HWND h, UINT m, WPARAM wp, LPARAM l) -> LRESULT {
      if (m == WM_COPYDATA) {
        // Answer with a checksum of what arrived, so the sender can compare.
        auto* cds = reinterpret_cast<COPYDATASTRUCT*>(l);
        // The hash folds in every byte after being seeded with dwData and cbData, and it is masked
        // to 63 bits so the LRESULT stays nonnegative; the sender computes it the same way.
        uint64_t hash = 1469598103934665603ull ^ cds->dwData ^ cds->cbData;
        auto* p = static_cast<const uint8_t*>(cds->lpData);
        for (DWORD i = 0; i < cds->cbData; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
        return static_cast<LRESULT>(hash & 0x7FFFFFFFFFFFFFFFull);
      }
      return DefWindowProcA(h, m, wp, l);
    });
    send_handle(fds[1], w);
    pump();
    return 0;
  });
  HWND remote = receive_handle(fds[0]);
  // Sizes 0, 1, 64 KiB and 1 MiB; size 0 sends a null lpData.
  for (size_t size : {size_t{0}, size_t{1}, size_t{64 * 1024}, size_t{1 << 20}}) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    COPYDATASTRUCT cds{0x1234, static_cast<DWORD>(size), size ? bytes.data() : nullptr};
    uint64_t hash = 1469598103934665603ull ^ cds.dwData ^ cds.cbData;
    for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
    EXPECT_EQ(SendMessageA(remote, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)),
              static_cast<LRESULT>(hash & 0x7FFFFFFFFFFFFFFFull))
        << "size " << size;
  }
  PostMessageA(remote, kQuitPump, 0, 0);
  EXPECT_EQ(child.wait(), 0);
}

TEST_F(Reach, RegisteredMessagesHaveOneNumberStationWide) {
  UINT here = RegisterWindowMessageA("VzTestShared");
  // Registered message numbers fall between 0xC000 and 0xFFFF.
  EXPECT_GE(here, 0xC000u);
  EXPECT_LE(here, 0xFFFFu);
  EXPECT_EQ(RegisterWindowMessageA("vztestshared"), here);  // letter case ignored
  EXPECT_NE(RegisterWindowMessageA("VzTestOtherName"), here);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Child child([&] {
    // The child registers the name in capitals and must get the same number, so the table is
    // shared across the station and ignores letter case.
    UINT there = RegisterWindowMessageA("VZTESTSHARED");
    return ::write(fds[1], &there, sizeof there) == sizeof there ? 0 : 1;
  });
  UINT there = 0;
  ASSERT_EQ(::read(fds[0], &there, sizeof there), static_cast<ssize_t>(sizeof there));
  EXPECT_EQ(there, here);
  EXPECT_EQ(child.wait(), 0);
}

TEST_F(Reach, AKilledProcessLosesItsWindowsAndItsWaitingSendersGetZero) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Child child([&] {
    HWND w = make_window([](HWND h, UINT m, WPARAM wp, LPARAM l) -> LRESULT {
      // pause() blocks the child's thread inside the procedure, so the send never gets an answer.
      if (m == WM_USER + 7) pause();  // never answers
      return DefWindowProcA(h, m, wp, l);
    });
    send_handle(fds[1], w);
    pump();
    return 0;
  });
  HWND remote = receive_handle(fds[0]);
  ASSERT_TRUE(IsWindow(remote));
  auto pending = std::async(std::launch::async, [&] {
    SetLastError(0);
    return SendMessageA(remote, WM_USER + 7, 0, 0);
  });
  // After 200 ms the send must still be waiting.
  EXPECT_EQ(pending.wait_for(milliseconds(200)), std::future_status::timeout);
  child.kill();
  ASSERT_EQ(pending.wait_for(seconds(5)), std::future_status::ready);
  // Killing the child frees the waiting send, which returns 0.
  EXPECT_EQ(pending.get(), 0);
  EXPECT_FALSE(IsWindow(remote));
  // The window is gone after the kill, so a new send to it returns 0 straight away.
  EXPECT_EQ(SendMessageA(remote, WM_USER + 7, 0, 0), 0);
}

}  // namespace
}  // namespace vz::test
