/*
 * Reports messages that travel between threads straight from queue to queue, each as a frame
 * written on this thread's station connection. watched and displayed read the station's shared
 * watch flag, which is null until a Hello hands it over, so both answer false before then. The
 * watch_ wrappers in the header call the report_ functions only while watched() holds.
 */
#include "client/watch.h"

#include <algorithm>

#include "client/process_state.h"

namespace vz::client {

bool watched() {
  // Handed over with the first Hello, before any message can be sent.
  const proto::WatchFlag* flag = ProcessState::get().watch_flag();
  return flag && flag->monitors.load(std::memory_order_relaxed) != 0;
}

bool displayed() {
  const proto::WatchFlag* flag = ProcessState::get().watch_flag();
  return flag && flag->displays.load(std::memory_order_relaxed) != 0;
}

void report_control(ThreadQueue& q, uint32_t hwnd) {
  // No deadline is given, so write_to keeps emptying this thread's own queues while the station's
  // is full; its result is not checked.
  q.write_to(q.fd(), transport::frame(proto::ControlChanged{hwnd}));
}

void report_message(ThreadQueue& q, const proto::WatchedMessage& w) {
  q.write_to(q.fd(), transport::frame(w));
}

// What a send and a post both tell the monitor of their message.
namespace {
template <typename Message>
proto::WatchedMessage record_of(uint8_t kind, const Message& m) {
  proto::WatchedMessage w;
  w.kind = kind;
  w.hwnd = m.hwnd;
  w.msg = m.msg;
  w.wparam = m.wparam;
  w.lparam = m.lparam;
  return w;
}
}  // namespace

void report_send(ThreadQueue& q, const proto::SentMessage& m, proto::Marshal kind) {
  proto::WatchedMessage w = record_of(proto::kWatchedSend, m);
  w.marshal = kind;
  w.data_size = static_cast<uint32_t>(m.data.size());
  // data_size keeps the record's full length while data holds at most kWatchDataMax bytes, so a
  // monitor can tell a record was cut short.
  w.data.assign(m.data.begin(), m.data.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(
                                                     m.data.size(), proto::kWatchDataMax)));
  w.send_id = m.id;
  report_message(q, w);
}

void report_post(ThreadQueue& q, const proto::PostedMessage& p) {
  report_message(q, record_of(proto::kWatchedPost, p));
}

void report_result(ThreadQueue& q, const proto::SentMessage& m, bool handled, int64_t result) {
  // Built without record_of: a result carries no wparam or lparam, and send_id ties it to its
  // send.
  proto::WatchedMessage w;
  w.kind = proto::kWatchedResult;
  w.hwnd = m.hwnd;
  w.msg = m.msg;
  w.send_id = m.id;
  w.handled = handled ? 1 : 0;
  w.result = result;
  report_message(q, w);
}

}  // namespace vz::client
