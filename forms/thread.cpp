#include "forms/thread.h"

#include <chrono>
#include <stdexcept>

#include "window_threads.h"

namespace vz::forms {

namespace {
// How often a waiting window thread looks for messages sent to it.
constexpr auto kPumpSlice = std::chrono::milliseconds(5);
}  // namespace

TThread::TThread(bool CreateSuspended)
    : FSuspendCount(CreateSuspended ? 1 : 0), FCreateSuspended(CreateSuspended) {}

TThread::~TThread() {
  if (FFreeingItself) {
    FThread.detach();
    return;
  }
  if (FStarted && !Finished()) {
    Terminate();
    WaitFor();
  }
  if (FThread.joinable()) FThread.join();
}

void TThread::AfterConstruction() {
  if (!FCreateSuspended) Launch();
}

void TThread::Resume() {
  int count = FSuspendCount.load();
  while (count > 0 && !FSuspendCount.compare_exchange_weak(count, count - 1)) {
  }
  if (count == 1) Launch();
}

void TThread::Launch() {
  if (FStarted) return;
  FStarted = true;
  // The new thread waits for the lock, so FThread is set before it can touch it.
  std::lock_guard lock(FShared->mu);
  FThread = std::thread([this] { Run(); });
}

void TThread::Run() {
  { std::lock_guard started(FShared->mu); }
  FThreadID = GetCurrentThreadId();
  try {
    Execute();
  } catch (...) {
    FatalException = std::current_exception();
  }
  try {
    if (OnTerminate) OnTerminate(this);
  } catch (...) {
  }
  // Whatever waits must not see the end before the object is gone, when it frees itself.
  std::shared_ptr<Shared> shared = FShared;
  const int result = ReturnValue;
  if (FreeOnTerminate) {
    FFreeingItself = true;
    Free();
  }
  std::lock_guard lock(shared->mu);
  shared->result = result;
  shared->finished = true;
  shared->done.notify_all();
}

void TThread::Terminate() {
  // Taken first: a thread that frees itself may be gone as soon as it sees the flag.
  std::shared_ptr<Shared> shared = FShared;
  {
    std::lock_guard lock(shared->mu);
    FTerminated = true;
  }
  shared->terminated.notify_all();
}

bool TThread::PauseUnlessTerminated(unsigned ms) {
  std::unique_lock lock(FShared->mu);
  return !FShared->terminated.wait_for(lock, std::chrono::milliseconds(ms),
                                       [&] { return FTerminated.load(); });
}

bool TThread::Finished() const {
  std::lock_guard lock(FShared->mu);
  return FShared->finished;
}

int TThread::WaitFor() {
  if (FThreadID.load() == GetCurrentThreadId())
    throw std::logic_error("A thread cannot wait for itself");
  if (!FStarted) return ReturnValue;
  std::shared_ptr<Shared> shared = FShared;
  return Wait(shared);
}

int TThread::TerminateAndWaitFor() {
  if (FThreadID.load() == GetCurrentThreadId())
    throw std::logic_error("A thread cannot wait for itself");
  if (!FStarted) return ReturnValue;
  std::shared_ptr<Shared> shared = FShared;  // taken before the thread may free itself
  Terminate();
  return Wait(shared);
}

int TThread::Wait(const std::shared_ptr<Shared>& shared) {
  const bool pump = IsWindowThread();
  std::unique_lock lock(shared->mu);
  while (!shared->finished) {
    if (pump) {
      lock.unlock();
      MSG msg;
      PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // runs pending sent messages only
      lock.lock();
      shared->done.wait_for(lock, kPumpSlice, [&] { return shared->finished; });
    } else {
      shared->done.wait(lock, [&] { return shared->finished; });
    }
  }
  return shared->result;
}

}  // namespace vz::forms
