// Named semaphores across processes, and alertable waits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "client/alertable.h"
#include "support/station.h"
#include "support/test_window.h"

namespace vz::test {
namespace {

using namespace std::chrono;

class KernelObjects : public ::testing::Test {
 protected:
  PrivateStation station;
};

// What CreateSemaphoreA reports in a forked child.
DWORD create_in_child(const char* name, bool keep_alive_until_killed = false) {
  // The child reports its last error through the pipe because its exit code only says whether the
  // write worked; 0xFFFFFFFF comes back when the pipe or the read fails, and no test expects that
  // value.
  int fds[2];
  if (pipe(fds) != 0) return 0xFFFFFFFF;
  Child child([&] {
    CreateSemaphoreA(nullptr, 1, 1, name);
    DWORD err = GetLastError();
    if (::write(fds[1], &err, sizeof err) != sizeof err) return 1;
    // With keep_alive_until_killed the child keeps its handle open after reporting, so the name
    // stays taken until the parent kills it.
    if (keep_alive_until_killed) pause();
    return 0;
  });
  DWORD err = 0xFFFFFFFF;
  // The read blocks until the child has made its call, so the error shows the state of the name at
  // that moment.
  if (::read(fds[0], &err, sizeof err) != sizeof err) return 0xFFFFFFFF;
  // The kill has to come before the wait: a child paused here would never exit, and the wait would
  // block.
  if (keep_alive_until_killed) child.kill();
  child.wait();
  return err;
}

TEST_F(KernelObjects, ANamedSemaphoreIsFoundUntilItsLastHolderLetsGo) {
  HANDLE first = CreateSemaphoreA(nullptr, 1, 1, "VzTestInstance");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  // The child finds the name this process created, so semaphore names are shared across processes.
  EXPECT_EQ(create_in_child("VzTestInstance"), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  HANDLE second = CreateSemaphoreA(nullptr, 1, 1, "VzTestInstance");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // A name that differs only in letter case is a separate object, so the child creates it fresh.
  EXPECT_EQ(create_in_child("vztestinstance"), static_cast<DWORD>(ERROR_SUCCESS))
      << "kernel object names count letter case";
  // Closing the first of two handles leaves the object alive; the child finds the name free only
  // after the second handle is closed as well.
  CloseHandle(first);
  EXPECT_EQ(create_in_child("VzTestInstance"), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(second);
  EXPECT_EQ(create_in_child("VzTestInstance"), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST_F(KernelObjects, AKilledHolderFreesTheName) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Child holder([&] {
    CreateSemaphoreA(nullptr, 1, 1, "VzTestKilled");
    if (::write(fds[1], "x", 1) != 1) return 1;
    pause();
    return 0;
  });
  char c;
  // The test waits for the holder's byte so that the name exists before it is probed.
  ASSERT_EQ(::read(fds[0], &c, 1), 1);
  EXPECT_EQ(create_in_child("VzTestKilled"), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  holder.kill();
  // A killed holder is not cleaned up at once, so the test polls; each try creates and closes a
  // handle and succeeds once the create no longer finds an existing object.
  EXPECT_TRUE(eventually([] {
    HANDLE h = CreateSemaphoreA(nullptr, 1, 1, "VzTestKilled");
    bool fresh = GetLastError() == ERROR_SUCCESS;
    CloseHandle(h);
    return fresh;
  }));
}

TEST_F(KernelObjects, ANamedSemaphoreCountsAcrossProcesses) {
  // The count starts at 0 with a maximum of 2, so a wait with zero timeout times out at once.
  HANDLE s = CreateSemaphoreA(nullptr, 0, 2, "VzTestCount");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(WaitForSingleObject(s, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  Child releaser([] {
    // The child opens the object by name and releases 2; previous must be 0, which shows it
    // reached the parent's object and not a new one.
    HANDLE mine = OpenSemaphoreA(0, FALSE, "VzTestCount");
    LONG previous = -1;
    return mine && ReleaseSemaphore(mine, 2, &previous) && previous == 0 ? 0 : 1;
  });
  EXPECT_EQ(releaser.wait(), 0);
  // A release of 2 lets exactly two waits succeed; the third finds the count back at 0.
  EXPECT_EQ(WaitForSingleObject(s, 1000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(s, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(s, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // Raising the count from 0 to 2 reaches the maximum, so the next post must fail.
  EXPECT_TRUE(ReleaseSemaphore(s, 2, nullptr));
  EXPECT_FALSE(ReleaseSemaphore(s, 1, nullptr));  // beyond the maximum
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
  // Opening never creates an object: an unknown name yields null.
  EXPECT_EQ(OpenSemaphoreA(0, FALSE, "VzTestNoSuchName"), nullptr);
  CloseHandle(s);
}

TEST_F(KernelObjects, SleepExWakesForQueuedWorkButNotForMessages) {
  std::promise<DWORD> tid;
  std::atomic<bool> ran{false};
  // The sleeper thread makes a window, so its thread has a queue that messages can reach.
  auto sleeper = std::async(std::launch::async, [&] {
    HWND w = make_window(
        [](HWND h, UINT m, WPARAM wp, LPARAM l) { return DefWindowProcA(h, m, wp, l); }, "sleeper");
    (void)w;
    tid.set_value(GetCurrentThreadId());
    auto start = steady_clock::now();
    DWORD r = SleepEx(5000, TRUE);
    return std::make_pair(r, steady_clock::now() - start);
  });
  DWORD sleeper_tid = tid.get_future().get();
  // The pause gives the sleeper time to enter SleepEx before anything is posted or sent.
  std::this_thread::sleep_for(milliseconds(50));
  // A message reaches the thread's queue; an alertable sleep is no message loop.
  PostMessageA(FindWindowA(nullptr, "sleeper"), WM_USER, 0, 0);
  // A timed send must not wake the sleep either; its result is ignored.
  SendMessageTimeoutA(FindWindowA(nullptr, "sleeper"), WM_USER, 0, 0, SMTO_NORMAL, 200, nullptr);
  // If the sleeper is still running after both messages, neither one ended the sleep.
  EXPECT_EQ(sleeper.wait_for(milliseconds(300)), std::future_status::timeout);
  // A queued APC ends the alertable sleep early: the callback runs and SleepEx returns
  // WAIT_IO_COMPLETION.
  ASSERT_TRUE(vz::client::queue_apc(sleeper_tid, [&] { ran = true; }));
  ASSERT_EQ(sleeper.wait_for(seconds(2)), std::future_status::ready);
  auto [result, took] = sleeper.get();
  EXPECT_EQ(result, static_cast<DWORD>(WAIT_IO_COMPLETION));
  EXPECT_TRUE(ran);
  // This is far below the 5000 ms asked for, so the APC ended the sleep and not its timeout.
  EXPECT_LT(took, milliseconds(4000));
  // Nothing queued: the sleep runs its course and says so with 0.
  auto start = steady_clock::now();
  EXPECT_EQ(SleepEx(50, TRUE), 0u);
  // 45 instead of 50 leaves room for timer granularity.
  EXPECT_GE(steady_clock::now() - start, milliseconds(45));
}

TEST_F(KernelObjects, QueueUserApcOnTheCurrentThread) {
  // Static, so that a lambda with no captures can reach it; only such a lambda converts to a plain
  // APC function pointer.
  static int hits = 0;
  ASSERT_TRUE(
      QueueUserAPC([](ULONG_PTR d) { hits += static_cast<int>(d); }, GetCurrentThread(), 3));
  EXPECT_EQ(hits, 0);  // only an alertable wait runs it
  // SleepEx(0, TRUE) runs the pending APC, which adds the 3 passed as its data.
  EXPECT_EQ(SleepEx(0, TRUE), static_cast<DWORD>(WAIT_IO_COMPLETION));
  EXPECT_EQ(hits, 3);
}

}  // namespace
}  // namespace vz::test
