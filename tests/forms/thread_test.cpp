// Thread objects: suspended start, terminate requests, self-disposal, and a window
// thread that waits for a thread while another process sends to it.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "fixture.h"
#include "outside.h"

namespace {

using namespace vz::forms;
using vz::forms_test::FormsTest;

// Loops until asked to stop, like a reader thread.
class TLoopThread : public TThread {
 public:
  explicit TLoopThread(std::atomic<int>* destroyed = nullptr)
      : TThread(true), FDestroyed(destroyed) {}
  ~TLoopThread() override {
    // Counting destructions lets the FreeOnTerminate test see that the thread deleted itself.
    if (FDestroyed) ++*FDestroyed;
  }
  std::atomic<int> Passes{0};

 protected:
  void Execute() override {
    while (!Terminated()) {
      ++Passes;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // WaitFor returns this value, 17, once Execute ends.
    ReturnValue = 17;
  }

 private:
  std::atomic<int>* FDestroyed;
};

class ThreadTest : public FormsTest {};

TEST_F(ThreadTest, SuspendedUntilResumedThenStopsOnRequest) {
  TLoopThread t;
  EXPECT_TRUE(t.Suspended());
  // Gives a thread that started anyway 20 ms to count a pass.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(t.Passes.load(), 0) << "a suspended thread does not run";
  t.Resume();
  EXPECT_FALSE(t.Suspended());
  EXPECT_TRUE(vz::test::eventually([&] { return t.Passes.load() > 0; }));
  EXPECT_FALSE(t.Finished());
  t.Terminate();
  EXPECT_TRUE(t.Terminated());
  EXPECT_EQ(t.WaitFor(), 17);
  EXPECT_TRUE(t.Finished());
  EXPECT_NE(t.ThreadID(), 0u);
  EXPECT_NE(t.ThreadID(), GetCurrentThreadId());
}

TEST_F(ThreadTest, NeverStartedThreadIsJustFreed) {
  auto* t = new TLoopThread;
  // A thread never resumed never runs Execute, so WaitFor gives 0 at once.
  EXPECT_EQ(t->WaitFor(), 0);
  t->Free();
}

TEST_F(ThreadTest, FreeOnTerminateDisposesOfItself) {
  std::atomic<int> destroyed{0};
  auto* t = new TLoopThread(&destroyed);
  t->FreeOnTerminate = true;
  t->Resume();
  EXPECT_TRUE(vz::test::eventually([&] { return t->Passes.load() > 0; }));
  // The thread deletes itself during this call, so t must not be used afterwards; the count shows
  // it happened once.
  EXPECT_EQ(t->TerminateAndWaitFor(), 17);
  EXPECT_EQ(destroyed.load(), 1) << "gone by the time the wait ends";
}

class TFailingThread : public TThread {
 public:
  // Passing false starts the thread running from creation, with no Resume.
  TFailingThread() : TThread(false) { AfterConstruction(); }

 protected:
  void Execute() override { throw std::runtime_error("read failed"); }
};

TEST_F(ThreadTest, RunningFromCreationAndExceptionsKept) {
  TFailingThread t;
  t.WaitFor();
  // An exception escaping Execute is kept in FatalException rather than ending the process.
  ASSERT_TRUE(t.FatalException);
  EXPECT_THROW(std::rethrow_exception(t.FatalException), std::runtime_error);
}

// The thread ends only once the form has answered a message another process sends
// while the window thread waits: the wait must handle sent messages.
class TAnsweredThread : public TThread {
 public:
  explicit TAnsweredThread(std::atomic<bool>* answered) : TThread(true), FAnswered(answered) {}

 protected:
  void Execute() override {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    // Gives up after 8 s, longer than vzctl's 6000 ms timeout, and then returns 0.
    while (!*FAnswered && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ReturnValue = *FAnswered ? 1 : 0;
  }

 private:
  std::atomic<bool>* FAnswered;
};

TEST_F(ThreadTest, WaitForHandlesMessagesSentFromAnotherProcess) {
  TForm* form = nullptr;
  app_->CreateForm(form);
  std::atomic<bool> answered{false};
  bool posted_seen = false;
  form->SetMessageHandler(WM_USER + 5, [&](TMessage& m) {
    answered = true;
    m.Result = 99;
  });
  form->SetMessageHandler(WM_USER + 6, [&](TMessage&) { posted_seen = true; });
  // Posted before the wait; WaitFor handles only sent messages, so this stays queued until
  // ProcessMessages.
  PostMessageA(form->Handle(), WM_USER + 6, 0, 0);

  TAnsweredThread t(&answered);
  t.Resume();
  auto outside = std::async(std::launch::async, [&] {
    return vz::forms_test::vzctl({"send", vz::forms_test::hex(form->Handle()),
                                  std::to_string(WM_USER + 5), "0", "0", "--timeout", "6000"});
  });
  // If WaitFor did not dispatch sent messages, vzctl's send would block and the thread would give
  // up with 0.
  EXPECT_EQ(t.WaitFor(), 1) << "the send was not handled during the wait";
  EXPECT_EQ(outside.get(), "99");
  EXPECT_FALSE(posted_seen) << "the wait takes no posted messages";
  app_->ProcessMessages();
  EXPECT_TRUE(posted_seen);
}

}  // namespace
