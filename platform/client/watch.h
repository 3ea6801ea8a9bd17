// Reporting messages between threads to the monitors (vzctl monitor). Such messages go
// from queue to queue without the station, so while a monitor is attached the sender
// tells the station about each one before it leaves, and about what each send returned.
// Nobody watching costs one load of the station's shared watch flag per message.
#pragma once

#include <cstdint>
#include <vector>

#include "client/thread_queue.h"
#include "protocol/protocol.h"

namespace vz::client {

// Whether a monitor is attached to the station.
bool watched();
// Whether a display is attached to the station.
bool displayed();
// Tells the station that control hwnd of this thread changed what it keeps (a check,
// a position, its items), for the displays to read it again.
void report_control(ThreadQueue& q, uint32_t hwnd);

// Tells the station of a message this thread sends or posts to another thread, or of
// what a send returned.
void report_message(ThreadQueue& q, const proto::WatchedMessage& w);

// kind: how the message's record (m.data) reads.
void report_send(ThreadQueue& q, const proto::SentMessage& m, proto::Marshal kind);
inline void watch_send(ThreadQueue& q, const proto::SentMessage& m, proto::Marshal kind) {
  if (watched()) report_send(q, m, kind);
}
void report_post(ThreadQueue& q, const proto::PostedMessage& p);
inline void watch_post(ThreadQueue& q, const proto::PostedMessage& p) {
  if (watched()) report_post(q, p);
}
// The end of the send with this id: handled, and what it returned.
void report_result(ThreadQueue& q, const proto::SentMessage& m, bool handled, int64_t result);
inline void watch_result(ThreadQueue& q, const proto::SentMessage& m, bool handled,
                         int64_t result) {
  if (watched()) report_result(q, m, handled, result);
}

}  // namespace vz::client
