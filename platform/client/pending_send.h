// One synchronous send to a window of another thread, as an object the sending thread
// keeps on its stack while it waits: start puts the message into the receiver's queue,
// wait handles what other threads send meanwhile until the reply comes (or the receiver,
// the station or the time is gone), and finish copies the reply back to the caller. A
// send made while this one waits is another object further up the same stack, so nested
// sends end in the order they began.
#pragma once

#include <cstdint>
#include <memory>

#include "client/process_state.h"
#include "client/thread_queue.h"
#include "protocol/protocol.h"
#include "winuser.h"

namespace vz::client {

// A message as the caller gave it, for the window that owner's thread holds.
struct Outgoing {
  uint32_t hwnd = 0;
  UINT msg = 0;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
};

// How long the send may take and what ends it early (SMTO_* flags).
struct SendLimits {
  UINT flags = SMTO_NORMAL;
  uint64_t deadline_ms = kNoDeadline;  // the whole send, a full queue included
};

class PendingSend {
 public:
  PendingSend(ThreadQueue& q, const WindowOwner& owner, SendLimits limits);
  // The monitors hear what the send came to, however it ended; a reply that comes after
  // the sender gave up is dropped.
  ~PendingSend();
  PendingSend(const PendingSend&) = delete;
  PendingSend& operator=(const PendingSend&) = delete;

  // Each step returns false when the send has failed, with GetLastError telling why;
  // the next step is then not taken.
  bool start(const Outgoing& out);
  bool wait();
  bool finish(LRESULT& result);

 private:
  // Whether the receiving thread can be sent to now: it is there, not hung (when the
  // caller asked), and this thread's stack of sends is not too deep.
  bool receiver_ready();
  // For an item's text (CB_GETLBTEXT): how much of it the caller's buffer holds, as the
  // window last told its length (ask) or, when it was not asked, as it tells it now.
  bool learn_item_room(const Outgoing& ask);
  // The time left to wait before looking again; false when the send must end now.
  bool next_wait(int& wait_ms) const;

  ThreadQueue& q_;
  WindowOwner owner_;
  SendLimits limits_;
  std::shared_ptr<Endpoint> receiver_;
  proto::Marshal kind_ = proto::kMarshalNone;
  size_t room_ = SIZE_MAX;
  proto::SentMessage packet_;  // the message as it travels; lparam is the caller's
  bool announced_ = false;     // the monitors have heard of it
  bool in_flight_ = false;     // written into the receiver's queue
  bool handled_ = false;
  LRESULT result_ = 0;
};

}  // namespace vz::client
