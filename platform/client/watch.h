// Reporting messages between threads to the monitors (vzctl monitor). Such messages go
// from queue to queue without the station, so while a monitor is attached the sender
// tells the station about each one before it leaves. Nobody watching costs one load
// of the station's shared watch flag per message.
#pragma once

#include <cstdint>
#include <vector>

#include "client/thread_queue.h"
#include "protocol/protocol.h"

namespace vz::client {

// Whether a monitor is attached to the station.
bool watched();

// Tells the station of a message this thread sends or posts to another thread.
void report_message(ThreadQueue& q, bool posted, uint32_t hwnd, uint32_t msg, uint64_t wparam,
                    uint64_t lparam, uint8_t marshal, const std::vector<uint8_t>& data);

// kind: how the message's record (m.data) reads.
inline void watch_send(ThreadQueue& q, const proto::SentMessage& m, proto::Marshal kind) {
  if (watched()) report_message(q, false, m.hwnd, m.msg, m.wparam, m.lparam, kind, m.data);
}
inline void watch_post(ThreadQueue& q, const proto::PostedMessage& p) {
  if (watched()) report_message(q, true, p.hwnd, p.msg, p.wparam, p.lparam, 0, {});
}

}  // namespace vz::client
