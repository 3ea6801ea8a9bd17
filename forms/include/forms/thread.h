// TThread: a thread object. It is made suspended or running; Resume starts a suspended
// one (once its suspend count reaches zero); Terminate asks Execute to stop, which it
// sees in Terminated(); WaitFor waits for the end. With FreeOnTerminate the object
// frees itself when Execute returns.
//
// WaitFor on a thread that runs framework windows keeps handling the messages other
// threads and processes send to it (never posted messages or timers), so a sender
// waiting on this thread cannot deadlock the wait.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "forms/classes.h"

namespace vz::forms {

class TThread : public TObject {
 public:
  // A derived class that is not created suspended calls AfterConstruction at the end
  // of its own constructor (or is made with NewThread), so Execute never runs on a
  // half-built object.
  explicit TThread(bool CreateSuspended);
  // Asks a running thread to stop and waits for it.
  ~TThread() override;
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  void AfterConstruction();
  void Resume();
  void Start() { Resume(); }
  bool Suspended() const { return FSuspendCount.load() > 0; }
  void Terminate();
  bool Terminated() const { return FTerminated.load(); }
  bool Finished() const;
  // Waits for Execute to return; returns ReturnValue. A thread never started counts as
  // finished.
  int WaitFor();
  // Terminate, then WaitFor: the safe way to stop a FreeOnTerminate thread, which may
  // free itself as soon as it sees the request. The wait ends once it has.
  int TerminateAndWaitFor();
  DWORD ThreadID() const { return FThreadID.load(); }

  bool FreeOnTerminate = false;
  // Raised on the thread itself after Execute returns.
  TNotifyEvent OnTerminate;
  // The exception that escaped Execute, if any.
  std::exception_ptr FatalException;

 protected:
  virtual void Execute() = 0;
  // Called by the thread itself: waits ms milliseconds, or less when Terminate comes
  // meanwhile. Returns false when the thread is asked to stop.
  bool PauseUnlessTerminated(unsigned ms);
  int ReturnValue = 0;

 private:
  struct Shared {
    std::mutex mu;
    std::condition_variable done;
    std::condition_variable terminated;
    bool finished = false;
    int result = 0;
  };
  void Run();
  void Launch();
  static int Wait(const std::shared_ptr<Shared>& shared);

  std::shared_ptr<Shared> FShared = std::make_shared<Shared>();
  std::thread FThread;
  std::atomic<int> FSuspendCount;
  std::atomic<bool> FTerminated{false};
  std::atomic<DWORD> FThreadID{0};
  bool FStarted = false;
  bool FFreeingItself = false;
  bool FCreateSuspended;
};

template <typename T, typename... A>
T* NewThread(A&&... args) {
  T* t = new T(std::forward<A>(args)...);
  t->AfterConstruction();
  return t;
}

}  // namespace vz::forms
