// Sending, posting and pumping messages, and the thread timers (user32).
#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "client/delivery_order.h"
#include "client/marshal.h"
#include "client/pending_send.h"
#include "client/process_state.h"
#include "client/thread_queue.h"
#include "client/watch.h"
#include "client/window_procs.h"
#include "protocol/station_dir.h"
#include "winbase.h"
#include "winerror.h"
#include "winuser.h"

using namespace vz::client;
using vz::monotonic_ms;
namespace proto = vz::proto;
namespace transport = vz::transport;

namespace {

// One send to one window, wherever it lives.
bool send_one(uint32_t hwnd, UINT msg, WPARAM w, LPARAM l, UINT flags, int timeout_ms,
              LRESULT& result) {
  // Zeroed first so that every failure path leaves a result of 0.
  result = 0;
  WindowOwner owner;
  if (!ProcessState::get().owner_of(hwnd, owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  ThreadQueue* q = ThreadQueue::current();
  if (!q) return false;
  // A window on the calling thread's own connection has its procedure called directly: no queue,
  // no flags, no timeout.
  if (owner.conn == q->conn()) {
    result = call_window_proc(to_hwnd(hwnd), msg, w, l);
    return true;
  }
  const SendLimits limits{
      flags, timeout_ms < 0 ? kNoDeadline : monotonic_ms() + static_cast<uint64_t>(timeout_ms)};
  PendingSend send(*q, owner, limits);
  // start, wait and finish run in order; the first failure stops the chain and leaves result at 0.
  return send.start(Outgoing{hwnd, msg, w, l}) && send.wait() && send.finish(result);
}

std::vector<uint32_t> broadcast_targets() {
  std::vector<uint32_t> out;
  ThreadQueue* q = ThreadQueue::current();
  if (!q) return out;
  proto::ListWindows ask;
  // Only the handles are wanted.
  ask.handles_only = 1;
  proto::WindowList list;
  if (q->call(ask, list) != 0) return out;
  // When there is no queue or the station refuses, the list is empty and a broadcast reaches
  // nobody.
  return std::move(list.handles);
}

bool post_one(uint32_t hwnd, UINT msg, WPARAM w, LPARAM l) {
  ThreadQueue* q = ThreadQueue::current();
  if (!q) return false;
  MSG local{};
  local.hwnd = to_hwnd(hwnd);
  local.message = msg;
  local.wParam = w;
  local.lParam = l;
  local.time = static_cast<DWORD>(monotonic_ms());
  // hwnd 0 is a thread message; it goes into the calling thread's own posted queue.
  if (hwnd == 0) {
    q->posted().push_back(local);
    return true;
  }
  WindowOwner owner;
  if (!ProcessState::get().owner_of(hwnd, owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  // A window of this thread's connection gets the message through the local queue, with no packet.
  if (owner.conn == q->conn()) {
    q->posted().push_back(local);
    return true;
  }
  auto ep = ProcessState::get().endpoint(owner.conn);
  // A missing endpoint, or a connection already known to be gone, counts as a bad window.
  if (!ep || q->is_gone(owner.conn)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  proto::PostedMessage p{hwnd, msg, w, static_cast<uint64_t>(l), local.time};
  watch_post(*q, p);
  // A post never waits: a queue that is full stays full until its thread reads it.
  before_delivery(owner.conn);
  auto r = transport::send_packet(ep->fd.get(), transport::frame(p));
  if (r == transport::Result::kOk) return true;
  // A closed endpoint is forgotten, so later posts fail at the endpoint lookup instead of at the
  // send.
  if (r == transport::Result::kClosed) ProcessState::get().forget_endpoint(owner.conn);
  // A full receiving queue (kAgain) gives ERROR_NOT_ENOUGH_QUOTA; every other failure gives
  // ERROR_INVALID_WINDOW_HANDLE.
  SetLastError(r == transport::Result::kAgain ? ERROR_NOT_ENOUGH_QUOTA
                                              : ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

bool filter_matches(const MSG& m, HWND hwnd, UINT lo, UINT hi) {
  // An hwnd of -1 matches only messages with no window (thread messages); a null hwnd matches
  // every window.
  if (hwnd == reinterpret_cast<HWND>(-1)) {
    if (m.hwnd != nullptr) return false;
  } else if (hwnd && m.hwnd != hwnd) {
    return false;
  }
  // A range of 0 to 0 means any message.
  if (lo == 0 && hi == 0) return true;
  return m.message >= lo && m.message <= hi;
}

// The message loop's core: sent messages first, then posted ones in order, then
// WM_QUIT, then timers. Returns false when nothing matched and we may not wait.
bool next_message(ThreadQueue& q, MSG& out, HWND hwnd, UINT lo, UINT hi, bool remove, bool wait) {
  bool just_woke = false;
  for (;;) {
    // Marked on every round, waits included.
    q.mark_pumped();
    // A look for what has come, so that a message sent meanwhile goes before one posted
    // earlier. Not needed right after a wait (it took what woke it), nor when nothing here
    // could be returned before waiting, as the wait itself looks.
    const bool could_return = !q.posted().empty() || q.quit_posted || !q.timers().empty();
    // For example, GetMessageA with no posted message, no quit and no timers goes straight to the
    // wait without an extra look.
    if (!just_woke && (!wait || could_return)) q.poll_packets();
    just_woke = false;
    q.handle_sends();
    auto& posted = q.posted();
    // The first posted message that matches is taken; earlier ones that do not match stay where
    // they are, so a filtered call can take a later message first.
    for (auto it = posted.begin(); it != posted.end(); ++it) {
      if (!filter_matches(*it, hwnd, lo, hi)) continue;
      out = *it;
      // The iterator is erased only after the message has been copied, and the function returns at
      // once, so the erased iterator is never used.
      if (remove) posted.erase(it);
      q.last_message_time = static_cast<LONG>(out.time);
      return true;
    }
    // WM_QUIT comes only after no posted message matched, and only when the range admits it; the
    // hwnd filter does not apply to it.
    if (q.quit_posted && (lo == 0 && hi == 0 ? true : (WM_QUIT >= lo && WM_QUIT <= hi))) {
      out = MSG{};
      out.message = WM_QUIT;
      out.wParam = static_cast<WPARAM>(q.quit_code);
      // A peek without PM_REMOVE leaves the quit pending.
      if (remove) q.quit_posted = false;
      return true;
    }
    uint64_t now = monotonic_ms();
    uint64_t next_due = UINT64_MAX;
    for (auto& t : q.timers()) {
      MSG tm{};
      tm.hwnd = to_hwnd(t.hwnd);
      tm.message = WM_TIMER;
      tm.wParam = t.id;
      tm.lParam = reinterpret_cast<LPARAM>(t.proc);
      tm.time = static_cast<DWORD>(now);
      if (!filter_matches(tm, hwnd, lo, hi)) continue;
      // A due timer is rescheduled from now, not from its old due time, so a late timer fires once
      // and never catches up: interval 100, due 1000, taken at 1350, next due 1450.
      if (t.due_ms <= now) {
        // Without removal the timer stays due, so repeated peeks keep seeing it.
        if (remove) t.due_ms = now + t.interval;
        out = tm;
        return true;
      }
      // next_due is the earliest matching timer not yet due, which is what bounds the wait.
      next_due = std::min(next_due, t.due_ms);
    }
    // A call that may not wait returns false here; so does a lost station, which GetMessageA turns
    // into -1.
    if (!wait || q.station_lost()) return false;
    // -1 waits with no limit; otherwise the wait lasts until the earliest timer. That timer is
    // later than now, because due timers have already returned.
    int timeout = next_due == UINT64_MAX ? -1 : static_cast<int>(next_due - now);
    q.set_waiting(true);
    q.wait_packets(timeout);
    q.set_waiting(false);
    just_woke = true;
  }
}

// The procedure of the calling thread's timer that msg names, or null.
TIMERPROC registered_timer_proc(const MSG& msg) {
  // ThreadQueue::existing is used so that dispatching alone creates no queue.
  ThreadQueue* q = ThreadQueue::existing();
  if (!q) return nullptr;
  const uint32_t hwnd = handle_value(msg.hwnd);
  // The window, the id and the procedure pointer carried in lParam must all match a timer of this
  // thread.
  for (const Timer& t : q->timers())
    if (t.hwnd == hwnd && t.id == msg.wParam && reinterpret_cast<LPARAM>(t.proc) == msg.lParam)
      return t.proc;
  return nullptr;
}

}  // namespace

extern "C" {

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (hwnd == HWND_BROADCAST) {
    // Each target is sent to in turn with no timeout; their results are dropped and the broadcast
    // returns 0.
    for (uint32_t h : broadcast_targets())
      send_one(h, msg, wParam, lParam, SMTO_NORMAL, -1, result);
    return 0;
  }
  send_one(handle_value(hwnd), msg, wParam, lParam, SMTO_NORMAL, -1, result);
  return result;
}

LRESULT SendMessageTimeoutA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeout, PDWORD_PTR result) {
  // The timeout is capped so that it fits an int; a timeout of 0 sets the deadline at the current
  // time.
  int ms = timeout > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(timeout);
  LRESULT r = 0;
  if (hwnd == HWND_BROADCAST) {
    for (uint32_t h : broadcast_targets()) send_one(h, msg, wParam, lParam, flags, ms, r);
    if (result) *result = 0;
    // A broadcast reports success and a result of 0 whatever each send did.
    return 1;
  }
  bool ok = send_one(handle_value(hwnd), msg, wParam, lParam, flags, ms, r);
  if (result) *result = ok ? static_cast<DWORD_PTR>(r) : 0;
  return ok ? 1 : 0;
}

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Messages whose parameters point at data that must be marshalled can only be sent, because a
  // post carries wParam and lParam as raw values.
  if (marshal_kind(msg, wParam, lParam) != vz::proto::kMarshalNone) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  if (hwnd == HWND_BROADCAST) {
    for (uint32_t h : broadcast_targets()) post_one(h, msg, wParam, lParam);
    return TRUE;
  }
  return post_one(handle_value(hwnd), msg, wParam, lParam) ? TRUE : FALSE;
}

BOOL PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Thread messages reach only the calling thread's own queue here.
  if (threadId != GetCurrentThreadId()) {
    SetLastError(1444);  // ERROR_INVALID_THREAD_ID
    return FALSE;
  }
  return post_one(0, msg, wParam, lParam) ? TRUE : FALSE;
}

BOOL ReplyMessage(LRESULT result) {
  ThreadQueue* q = ThreadQueue::existing();
  // handling() is a stack of the sends being handled; the top is the innermost one, the one a
  // reply answers.
  if (!q || q->handling().empty()) return FALSE;
  IncomingSend* top = q->handling().back();
  // A second reply to the same send is refused; the flag is set before replying.
  if (top->replied) return FALSE;
  top->replied = true;
  q->reply(*top->msg, result, true, top->output(result));
  return TRUE;
}

BOOL InSendMessage(void) {
  ThreadQueue* q = ThreadQueue::existing();
  return q && !q->handling().empty() ? TRUE : FALSE;
}

DWORD InSendMessageEx(LPVOID) {
  ThreadQueue* q = ThreadQueue::existing();
  if (!q || q->handling().empty()) return ISMEX_NOSEND;
  return ISMEX_SEND | (q->handling().back()->replied ? 0x8 : 0);  // ISMEX_REPLIED
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  ThreadQueue* q = ThreadQueue::current();
  // -1 is GetMessageA's error return, distinct from WM_QUIT's FALSE.
  if (!q || !msg) return -1;
  if (!next_message(*q, *msg, hwnd, filterMin, filterMax, true, true)) {
    SetLastError(ERROR_NOT_READY);  // the station is gone
    return -1;
  }
  // WM_QUIT gives FALSE so that the caller's loop ends; every other message gives TRUE.
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
  ThreadQueue* q = ThreadQueue::current();
  if (!q || !msg) return FALSE;
  // Peeking never waits, and removes the message only with PM_REMOVE.
  return next_message(*q, *msg, hwnd, filterMin, filterMax, (removeMsg & PM_REMOVE) != 0, false)
             ? TRUE
             : FALSE;
}

BOOL WaitMessage(void) {
  ThreadQueue* q = ThreadQueue::current();
  if (!q) return FALSE;
  // Sends are handled first; a posted message or a pending quit returns at once, otherwise the
  // thread blocks until packets arrive.
  q->mark_pumped();
  q->handle_sends();
  if (!q->posted().empty() || q->quit_posted) return TRUE;
  q->set_waiting(true);
  q->wait_packets(-1);
  q->set_waiting(false);
  return TRUE;
}

BOOL TranslateMessage(const MSG*) {
  // Does nothing and returns FALSE, so no WM_CHAR is made here from a key message.
  return FALSE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    // Anyone can post a WM_TIMER with any lParam: only a procedure this thread gave
    // SetTimer for that timer is called, and nothing else is.
    if (TIMERPROC proc = registered_timer_proc(*msg))
      proc(msg->hwnd, WM_TIMER, msg->wParam, static_cast<DWORD>(monotonic_ms()));
    // A WM_TIMER with a nonzero lParam never reaches a window procedure, even when no registered
    // procedure matched.
    return 0;
  }
  // Thread messages have no window and therefore no procedure to call.
  if (!msg->hwnd) return 0;
  return call_window_proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
  ThreadQueue* q = ThreadQueue::current();
  if (!q) return;
  // Only a flag and a code are kept: a second call replaces the code, and next_message returns the
  // quit after the posted messages.
  q->quit_posted = true;
  q->quit_code = exitCode;
}

DWORD GetQueueStatus(UINT) {
  ThreadQueue* q = ThreadQueue::current();
  if (!q) return 0;
  // Packets are read first so that the status is current; only the posted-message and sent-message
  // bits are ever set, whatever the caller asks for.
  q->poll_packets();
  DWORD status = 0;
  if (!q->posted().empty()) status |= 0x0008;  // QS_POSTMESSAGE
  if (q->has_sends()) status |= 0x0040;        // QS_SENDMESSAGE
  return status;
}

LONG GetMessageTime(void) {
  ThreadQueue* q = ThreadQueue::existing();
  return q ? q->last_message_time : 0;
}

UINT RegisterWindowMessageA(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // An empty or null name is refused before the process state is asked.
  return ProcessState::get().register_message(name);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  ThreadQueue* q = ThreadQueue::current();
  if (!q) return 0;
  uint32_t h = handle_value(hwnd);
  if (h) {
    auto lw = ProcessState::get().local_window(h);
    // A window timer needs a window owned by the calling thread's connection.
    if (!lw || lw->conn != q->conn()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
  }
  // The interval is clamped to at least 10 ms and at most the int limit: 0 becomes 10.
  elapse = std::clamp<UINT>(elapse, 10, 0x7FFFFFFF);
  auto& timers = q->timers();
  // A thread timer with id 0 gets one more than the largest thread timer id in use: ids 1 and 5
  // give 6.
  if (!h && id == 0) {
    // A thread timer gets a fresh id.
    UINT_PTR fresh = 1;
    for (const auto& t : timers)
      if (t.hwnd == 0) fresh = std::max(fresh, t.id + 1);
    id = fresh;
  }
  uint64_t due = monotonic_ms() + elapse;
  for (auto& t : timers) {
    // Setting a timer that already exists replaces its interval, procedure and due time,
    // restarting its countdown.
    if (t.hwnd == h && t.id == id) {
      t.interval = elapse;
      t.due_ms = due;
      t.proc = proc;
      // A window timer returns its id, or 1 when the id is 0, so success is never 0.
      return h ? (id ? id : 1) : id;
    }
  }
  timers.push_back(Timer{h, id, elapse, due, proc});
  return h ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  ThreadQueue* q = ThreadQueue::existing();
  if (!q) return FALSE;
  uint32_t h = handle_value(hwnd);
  auto& timers = q->timers();
  // A timer is found by window and id; the procedure plays no part.
  auto it = std::find_if(timers.begin(), timers.end(),
                         [&](const Timer& t) { return t.hwnd == h && t.id == id; });
  if (it == timers.end()) return FALSE;
  timers.erase(it);
  // A WM_TIMER already taken from the queue is not recalled, as on Windows.
  return TRUE;
}

}  // extern "C"
