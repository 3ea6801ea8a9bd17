/*
 * Carries out one synchronous send to another thread's window as a short-lived object on the
 * sender's stack. start checks that the receiver is reachable and not too deeply nested, packs the
 * record and, for indexed item text, first runs a nested PendingSend asking the text's length. It
 * then numbers the packet, registers the expected reply with the ThreadQueue and writes the frame
 * to the receiver's socket. wait loops until a reply for that id is there, meanwhile serving sends
 * made to this thread unless SMTO_BLOCK is given. finish copies the reply out, and the destructor
 * undoes the queue bookkeeping and reports the outcome to the monitors.
 */
#include "client/pending_send.h"

#include <algorithm>

#include "client/delivery_order.h"
#include "client/marshal.h"
#include "client/watch.h"
#include "protocol/station_dir.h"
#include "winbase.h"
#include "winerror.h"

namespace vz::client {

namespace {

// Nested sends beyond this depth fail instead of exhausting the stack.
constexpr int kMaxSendDepth = 512;
// How often a send with SMTO_ABORTIFHUNG looks again at the receiver's pump slot.
constexpr int kHungCheckSliceMs = 250;

// Without a pump slot, or while the receiver sits in a wait, it counts as not hung. Otherwise it
// is hung once kHungAfterMs has passed since its last pump.
bool is_hung(const Endpoint& ep) {
  const proto::PumpSlot* s = ep.pump();
  if (!s || s->waiting.load(std::memory_order_relaxed)) return false;
  return monotonic_ms() - s->last_pump_ms.load(std::memory_order_relaxed) >= proto::kHungAfterMs;
}

// Sets the error the failed step is known by.
bool fail(DWORD error) {
  // Returning false lets each step end with return fail(...).
  SetLastError(error);
  return false;
}

}  // namespace

PendingSend::PendingSend(ThreadQueue& q, const WindowOwner& owner, SendLimits limits)
    : q_(q), owner_(owner), limits_(limits) {}

// send_depth is decremented only when start incremented it. Forgetting the id makes a late reply
// get dropped, and an unhandled send is reported with result 0.
PendingSend::~PendingSend() {
  if (in_flight_) --q_.send_depth;
  if (!announced_) return;
  q_.forget(packet_.id);
  watch_result(q_, packet_, handled_, handled_ ? result_ : 0);
}

bool PendingSend::start(const Outgoing& out) {
  if (!receiver_ready()) return false;
  kind_ = marshal_kind(out.msg, out.wparam, out.lparam);
  packet_.from_conn = q_.conn();
  packet_.hwnd = out.hwnd;
  packet_.msg = out.msg;
  packet_.wparam = out.wparam;
  packet_.lparam = static_cast<uint64_t>(out.lparam);
  packet_.data = pack_record(kind_, out.wparam, out.lparam);
  const UINT length_msg = kind_ == proto::kMarshalOutIndexed ? length_message_for(out.msg) : 0;
  // The length is asked with its own full send before this packet is numbered or announced, so
  // room_ is known before the text comes back.
  if (length_msg && !learn_item_room(Outgoing{out.hwnd, length_msg, out.wparam, 0})) return false;
  packet_.id = q_.new_send_id();  // numbered as it goes out, after its length question
  q_.expect(packet_.id, owner_.conn, owner_.pid);
  announced_ = true;
  watch_send(q_, packet_, kind_);
  // This comes before the write, so the receiver's work after taking the packet is ordered after
  // this thread's.
  before_delivery(owner_.conn);
  auto r = q_.write_to(receiver_->fd.get(), transport::frame(packet_), limits_.deadline_ms);
  if (r != transport::Result::kOk) {
    // A closed socket drops the cached endpoint, so a later lookup asks the station again.
    if (r == transport::Result::kClosed) ProcessState::get().forget_endpoint(owner_.conn);
    return fail(r == transport::Result::kAgain ? ERROR_TIMEOUT : ERROR_INVALID_WINDOW_HANDLE);
  }
  // This is set only after a successful write, which pairs the increment below with the
  // destructor's decrement.
  in_flight_ = true;
  ++q_.send_depth;
  return true;
}

bool PendingSend::receiver_ready() {
  receiver_ = ProcessState::get().endpoint(owner_.conn);
  if (!receiver_ || q_.is_gone(owner_.conn)) return fail(ERROR_INVALID_WINDOW_HANDLE);
  if ((limits_.flags & SMTO_ABORTIFHUNG) && is_hung(*receiver_)) return fail(ERROR_TIMEOUT);
  if (q_.send_depth >= kMaxSendDepth) return fail(ERROR_NOT_ENOUGH_MEMORY);
  return true;
}

bool PendingSend::learn_item_room(const Outgoing& ask) {
  LRESULT told = 0;
  // A length this thread already got back for the same window, message and index is reused without
  // a nested send. A negative length leaves no room.
  if (!q_.told_length(ask.hwnd, ask.msg, ask.wparam, told)) {
    PendingSend length(q_, owner_, limits_);
    if (!length.start(ask) || !length.wait() || !length.finish(told)) return false;
  }
  room_ = told < 0 ? 0 : static_cast<size_t>(told);
  return true;
}

bool PendingSend::wait() {
  for (;;) {
    if (q_.reply_for(packet_.id)) return true;
    // The receiving thread ended before answering.
    if (q_.is_gone(owner_.conn) || q_.station_lost()) return fail(ERROR_INVALID_WINDOW_HANDLE);
    // Serving incoming sends keeps two threads that send to each other from both waiting forever.
    // The reply is checked again so the thread does not sleep with it already there.
    if (!(limits_.flags & SMTO_BLOCK)) q_.handle_sends();
    if (q_.reply_for(packet_.id)) return true;
    int wait_ms = -1;
    if (!next_wait(wait_ms)) return false;
    q_.set_waiting(true);
    q_.wait_packets(wait_ms);
    q_.set_waiting(false);
  }
}

// With no deadline and no flag, wait_ms stays -1, an unbounded wait. A deadline 1000 ms away with
// SMTO_ABORTIFHUNG gives 250, so hangs are noticed within one slice. The cap keeps the value
// within int.
bool PendingSend::next_wait(int& wait_ms) const {
  if (limits_.deadline_ms != kNoDeadline) {
    const uint64_t now = monotonic_ms();
    if (now >= limits_.deadline_ms) return fail(ERROR_TIMEOUT);
    wait_ms = static_cast<int>(std::min<uint64_t>(limits_.deadline_ms - now, 0x7FFFFFFF));
  }
  if (limits_.flags & SMTO_ABORTIFHUNG) {
    if (is_hung(*receiver_)) return fail(ERROR_TIMEOUT);
    wait_ms = wait_ms < 0 ? kHungCheckSliceMs : std::min(wait_ms, kHungCheckSliceMs);
  }
  return true;
}

// result is set even when the receiver did not handle the message, but false is returned then.
bool PendingSend::finish(LRESULT& result) {
  const proto::SentReply* rep = q_.reply_for(packet_.id);
  if (!rep) return fail(ERROR_INVALID_WINDOW_HANDLE);  // finish without a reply waited for
  handled_ = rep->handled != 0;
  result_ = static_cast<LRESULT>(rep->result);
  if (handled_) {
    const auto wparam = static_cast<WPARAM>(packet_.wparam);
    result_ =
        apply_output(kind_, wparam, static_cast<LPARAM>(packet_.lparam), result_, rep->data, room_);
    if (is_length_message(packet_.msg))
      q_.remember_length(packet_.hwnd, packet_.msg, wparam, result_);
  }
  result = result_;
  return handled_ || fail(ERROR_INVALID_WINDOW_HANDLE);
}

}  // namespace vz::client
