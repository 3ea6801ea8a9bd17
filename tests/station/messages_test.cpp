// How sent and posted messages travel between threads and processes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>

#include "support/station.h"
#include "support/test_window.h"

namespace vz::test {
namespace {

using namespace std::chrono;
using Lines = std::vector<std::string>;

// Private message numbers above WM_USER, each with its own meaning per test;
// InSendMessageOnlyForMessagesFromOtherThreads logs m - WM_USER, so kAsk shows as 1 and kPosted as
// 4.
constexpr UINT kAsk = WM_USER + 1;
constexpr UINT kNested = WM_USER + 2;
constexpr UINT kInner = WM_USER + 3;
constexpr UINT kPosted = WM_USER + 4;
constexpr UINT kSlow = WM_USER + 5;

// Procedures on several threads write to log, and the tests compare the order of its lines.
class Messages : public ::testing::Test {
 protected:
  PrivateStation station;
  Log log;
};

TEST_F(Messages, OwnThreadSendCallsTheProcedureDirectly) {
  DWORD seen_on = 0;
  HWND w = make_window([&](HWND h, UINT m, WPARAM wp, LPARAM l) -> LRESULT {
    if (m == kAsk) {
      seen_on = GetCurrentThreadId();
      // A send to a window of the same thread is a direct call, so InSendMessage is false and the
      // result is wp + 1: 41 gives 42.
      return InSendMessage() ? -1 : static_cast<LRESULT>(wp + 1);
    }
    return DefWindowProcA(h, m, wp, l);
  });
  EXPECT_EQ(SendMessageA(w, kAsk, 41, 0), 42);
  EXPECT_EQ(seen_on, GetCurrentThreadId());
  DestroyWindow(w);
}

TEST_F(Messages, NestedSendsAcrossThreeThreadsUnwindInOrder) {
  // A (this thread) sends to B; B sends to C; C sends back to A while A still waits.
  HWND a = make_window([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == kInner) {
      // A is still blocked in its send to B, yet it runs C's message; InSendMessage is 1 because
      // the message came from another thread.
      log.add("A handles inner, in send=" + std::to_string(InSendMessage()));
      return 100;
    }
    return DefWindowProcA(h, m, w, l);
  });
  WindowThread c([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == kNested) {
      log.add("C begins");
      LRESULT r = SendMessageA(reinterpret_cast<HWND>(w), kInner, 0, 0);
      log.add("C got " + std::to_string(r));
      return r + 10;
    }
    return DefWindowProcA(h, m, w, l);
  });
  WindowThread b([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == kAsk) {
      log.add("B begins");
      // B passes A's handle on to C in wparam.
      LRESULT r = SendMessageA(c.hwnd(), kNested, w, 0);
      log.add("B got " + std::to_string(r));
      return r + 1;
    }
    return DefWindowProcA(h, m, w, l);
  });
  // The result unwinds as follows: A returns 100, C adds 10 to make 110, and B adds 1 to make 111.
  EXPECT_EQ(SendMessageA(b.hwnd(), kAsk, reinterpret_cast<WPARAM>(a), 0), 111);
  EXPECT_EQ(log.lines(), (Lines{"B begins", "C begins", "A handles inner, in send=1", "C got 100",
                                "B got 110"}));
  DestroyWindow(a);
}

TEST_F(Messages, NestedSendsAcrossProcesses) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Child child([&] {
    HWND w = make_window([](HWND h, UINT m, WPARAM wp, LPARAM l) -> LRESULT {
      // The child sends back to the parent's window while the parent is still waiting; the
      // parent's answer of 21, doubled, gives the 42 the parent expects.
      if (m == kAsk) return SendMessageA(reinterpret_cast<HWND>(wp), kInner, 5, 0) * 2;
      return DefWindowProcA(h, m, wp, l);
    });
    // The window handle goes to the parent through the pipe; receive_handle blocks until it
    // arrives.
    send_handle(fds[1], w);
    pump();
    return 0;
  });
  HWND remote = receive_handle(fds[0]);
  HWND here = make_window([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == kInner) {
      log.add("inner " + std::to_string(w));
      return 21;
    }
    return DefWindowProcA(h, m, w, l);
  });
  EXPECT_EQ(SendMessageA(remote, kAsk, reinterpret_cast<WPARAM>(here), 0), 42);
  EXPECT_EQ(log.lines(), Lines{"inner 5"});
  // kQuitPump ends the child's pump, so its function returns 0.
  PostMessageA(remote, kQuitPump, 0, 0);
  EXPECT_EQ(child.wait(), 0);
  DestroyWindow(here);
}

TEST_F(Messages, ReplyMessageReleasesTheSenderEarly) {
  std::promise<void> sender_back;
  auto back = sender_back.get_future();
  WindowThread b([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == kAsk) {
      EXPECT_TRUE(InSendMessage());
      // ReplyMessage releases the sender with 42 while the procedure keeps running; a second call
      // returns false.
      EXPECT_TRUE(ReplyMessage(42));
      EXPECT_FALSE(ReplyMessage(43));  // only the first reply counts
      // The sender must be running again while we are still in the procedure.
      log.add(back.wait_for(seconds(5)) == std::future_status::ready ? "released" : "stuck");
      return 7;  // too late: the sender already has its result
    }
    return DefWindowProcA(h, m, w, l);
  });
  // The result is 42, not 7: once a reply has been made, the procedure's return value is
  // discarded.
  EXPECT_EQ(SendMessageA(b.hwnd(), kAsk, 0, 0), 42);
  sender_back.set_value();
  // b's thread writes the log line after its wait, so the test polls for it.
  EXPECT_TRUE(eventually([&] { return !log.lines().empty(); }));
  EXPECT_EQ(log.lines(), Lines{"released"});
}

TEST_F(Messages, InSendMessageOnlyForMessagesFromOtherThreads) {
  auto probe = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == kAsk || m == kPosted) {
      log.add(std::to_string(m - WM_USER) + ":" + std::to_string(InSendMessage()));
      if (m == kPosted) PostQuitMessage(0);
      return 0;
    }
    return DefWindowProcA(h, m, w, l);
  };
  HWND own = make_window(probe);
  WindowThread other(probe);
  SendMessageA(own, kAsk, 0, 0);           // same thread: a plain call
  SendMessageA(other.hwnd(), kAsk, 0, 0);  // another thread: a sent message
  PostMessageA(own, kPosted, 0, 0);        // posted and dispatched
  pump();
  // Each line is the message number minus WM_USER, then InSendMessage: own send 1:0, other thread
  // 1:1, then the posted message, dispatched by pump, which stops on the quit message that kPosted
  // posts.
  EXPECT_EQ(log.lines(), (Lines{"1:0", "1:1", "4:0"}));
  DestroyWindow(own);
}

TEST_F(Messages, PostedMessagesWaitWhileASendWaits) {
  HWND a = make_window([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == kPosted || m == kInner) {
      log.add((m == kPosted ? "posted " : "sent ") + std::to_string(w));
      if (m == kPosted && w == 2) PostQuitMessage(0);
      return 0;
    }
    return DefWindowProcA(h, m, w, l);
  });
  WindowThread b([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == kAsk) {
      HWND back = reinterpret_cast<HWND>(w);
      PostMessageA(back, kPosted, 2, 0);
      SendMessageA(back, kInner, 3, 0);
      return 0;
    }
    return DefWindowProcA(h, m, w, l);
  });
  // posted 1 sits in this thread's queue before the send starts.
  PostMessageA(a, kPosted, 1, 0);
  // While this thread waits on B, it runs B's sent kInner but neither posted message.
  SendMessageA(b.hwnd(), kAsk, reinterpret_cast<WPARAM>(a), 0);
  EXPECT_EQ(log.lines(), Lines{"sent 3"});  // only the sent one ran during the wait
  // pump delivers posted 1 and then posted 2 in order; posted 2 ends the pump.
  pump();
  EXPECT_EQ(log.lines(), (Lines{"sent 3", "posted 1", "posted 2"}));
  DestroyWindow(a);
}

TEST_F(Messages, SentComeFirstThenPostedInOrderThenTimers) {
  HWND a = make_window([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    switch (m) {
      case WM_TIMER:
        log.add("timer");
        PostQuitMessage(0);
        return 0;
      case kPosted:
        log.add("posted " + std::to_string(w));
        return 0;
      case kInner:
        log.add("sent");
        return 0;
    }
    return DefWindowProcA(h, m, w, l);
  });
  // The 10 ms timer falls due during the 100 ms sleep below, yet it must wait until nothing else
  // is queued.
  ASSERT_TRUE(SetTimer(a, 1, 10, nullptr));
  PostMessageA(a, kPosted, 1, 0);
  PostMessageA(a, kPosted, 2, 0);
  // Another thread sends while this one is busy; the timer falls due meanwhile.
  auto sender = std::async(std::launch::async, [&] { return SendMessageA(a, kInner, 0, 0); });
  std::this_thread::sleep_for(milliseconds(100));
  pump();
  sender.get();
  KillTimer(a, 1);
  // Sent messages come before posted ones, posts come in the order they were posted, and the timer
  // comes last and ends the pump.
  EXPECT_EQ(log.lines(), (Lines{"sent", "posted 1", "posted 2", "timer"}));
  DestroyWindow(a);
}

// A plain TIMERPROC carries no context, so it counts in a global that each case resets.
std::atomic<int> g_timer_calls{0};
void CALLBACK count_timer(HWND, UINT, UINT_PTR, DWORD) {
  ++g_timer_calls;
}

TEST_F(Messages, DispatchCallsOnlyTimerProceduresThisThreadSet) {
  HWND a = make_window([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_TIMER) log.add("window timer " + std::to_string(w));
    return DefWindowProcA(h, m, w, l);
  });
  // For WM_TIMER, lparam names a procedure; dispatch calls it only when it matches a timer this
  // thread set with that id.
  const LPARAM proc = reinterpret_cast<LPARAM>(&count_timer);
  struct Case {
    const char* what;
    UINT_PTR id;
    LPARAM lparam;
    int calls;
  };
  const Case cases[] = {
      {"the procedure its timer was set with", 7, proc, 1},
      {"a procedure no timer of the thread has", 8, proc, 0},
      {"the right timer with a made-up procedure", 7, 0x41414141, 0},
  };
  ASSERT_TRUE(SetTimer(a, 7, 100000, count_timer));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_timer_calls = 0;
    // A hand-built message that never passed through the queue, so only DispatchMessage's own
    // checks decide what gets called.
    MSG m{a, WM_TIMER, c.id, c.lparam, 0, {}};
    EXPECT_EQ(DispatchMessageA(&m), 0);
    EXPECT_EQ(g_timer_calls.load(), c.calls);
  }
  // After KillTimer, the same id and procedure no longer match, so nothing is called.
  KillTimer(a, 7);
  g_timer_calls = 0;
  MSG killed{a, WM_TIMER, 7, proc, 0, {}};
  DispatchMessageA(&killed);
  EXPECT_EQ(g_timer_calls.load(), 0);
  // Without a procedure, the window's own gets the timer.
  MSG plain{a, WM_TIMER, 9, 0, 0, {}};
  DispatchMessageA(&plain);
  EXPECT_EQ(log.lines(), Lines{"window timer 9"});
  DestroyWindow(a);
}

TEST_F(Messages, SendTimeoutGivesZeroAndTheLateReplyIsDropped) {
  WindowThread slow([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == kSlow) {
      std::this_thread::sleep_for(milliseconds(300));
      return 5;
    }
    if (m == kAsk) return 6;
    return DefWindowProcA(h, m, w, l);
  });
  DWORD_PTR result = 99;
  auto start = steady_clock::now();
  // The 50 ms timeout ends the send long before the 300 ms procedure returns; the result is set to
  // 0 and the error is ERROR_TIMEOUT.
  EXPECT_EQ(SendMessageTimeoutA(slow.hwnd(), kSlow, 0, 0, SMTO_NORMAL, 50, &result), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_EQ(result, 0u);
  EXPECT_LT(steady_clock::now() - start, milliseconds(280));
  // The next send gets its own answer, not the late one.
  EXPECT_EQ(SendMessageTimeoutA(slow.hwnd(), kAsk, 0, 0, SMTO_ABORTIFHUNG, 2000, &result), 1);
  EXPECT_EQ(result, 6u);
}

TEST_F(Messages, SendTimeoutCoversAFullQueue) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  WindowThread busy([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    // kSlow holds the window's thread until release, so nothing drains its queue.
    if (m == kSlow) released.wait();
    return DefWindowProcA(h, m, w, l);
  });
  // The window's thread is held in a procedure while its queue fills up.
  ASSERT_TRUE(PostMessageA(busy.hwnd(), kSlow, 0, 0));
  int posts = 0;
  while (PostMessageA(busy.hwnd(), kPosted, 0, 0) && posts < 1000000) ++posts;
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA));

  auto send = std::async(std::launch::async, [&] {
    DWORD_PTR result = 7;
    // The timeout has to cover waiting for room in the full queue, not only waiting for the
    // answer.
    LRESULT ok = SendMessageTimeoutA(busy.hwnd(), kAsk, 0, 0, SMTO_NORMAL, 200, &result);
    return std::make_pair(ok, GetLastError());
  });
  // release is set before the assertion, so a failed check still frees the window's thread.
  bool returned = send.wait_for(seconds(20)) == std::future_status::ready;
  release.set_value();
  ASSERT_TRUE(returned) << "the send outlived its timeout by far";
  auto [ok, error] = send.get();
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_TIMEOUT));
  // Once the window has worked through its queue, there is room for the post that ends
  // its thread.
  SendMessageA(busy.hwnd(), WM_NULL, 0, 0);
}

TEST_F(Messages, AbortIfHungFailsAtOnceForAThreadThatStoppedPumping) {
  std::atomic<bool> release{false};
  WindowThread hung([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == kAsk) {
      // Stop looking at the queue for longer than the hung rule allows.
      while (!release) std::this_thread::sleep_for(milliseconds(20));
      return 1;
    }
    return DefWindowProcA(h, m, w, l);
  });
  PostMessageA(hung.hwnd(), kAsk, 0, 0);
  // This waits more than five seconds while the thread is stuck in kAsk and not looking at its
  // queue.
  std::this_thread::sleep_for(milliseconds(5300));
  DWORD_PTR result = 99;
  auto start = steady_clock::now();
  EXPECT_EQ(SendMessageTimeoutA(hung.hwnd(), kSlow, 0, 0, SMTO_ABORTIFHUNG, 3000, &result), 0);
  // SMTO_ABORTIFHUNG fails well within 500 ms, far short of the 3000 ms timeout, because the
  // thread counts as hung.
  EXPECT_LT(steady_clock::now() - start, milliseconds(500));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  // Lets the handler return so that the window's thread can end.
  release = true;
}

}  // namespace
}  // namespace vz::test
