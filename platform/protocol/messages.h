// Packets threads put straight into each other's queues (and the station into a
// thread's): sent messages, their replies, posted messages, and the end of a queue.
#pragma once

#include <cstdint>
#include <vector>

#include "protocol/basics.h"

namespace vz::proto {

// How a message's lParam record travels as a SentMessage's data. It follows from the
// message number (see the client's marshalling table), so it is not on the wire.
enum Marshal : uint8_t {
  kMarshalNone = 0,
  kMarshalCopyData,    // data: dwData (8 bytes) then the block
  kMarshalInText,      // data: NUL-terminated text that lParam points to
  kMarshalOutText,     // reply data: text written to the caller's buffer (wParam chars)
  kMarshalRecord,      // data: a record whose first DWORD is its size (device-change)
  kMarshalOutIndexed,  // reply data: text for an index-addressed buffer (CB_GETLBTEXT)
};

inline constexpr uint32_t kFromStation = 0;

// Bytes a thread's queue holds unread; a post beyond them fails.
inline constexpr int kQueueBytes = 4 << 20;

struct SentMessage {
  uint64_t id = 0;
  uint32_t from_conn = 0;  // where the reply goes; kFromStation for the station itself
  uint32_t hwnd = 0;
  uint32_t msg = 0;
  uint64_t wparam = 0;
  uint64_t lparam = 0;
  std::vector<uint8_t> data;  // the record behind lParam, for messages that carry one
  VZ_FIELDS(id, from_conn, hwnd, msg, wparam, lparam, data)
};

struct SentReply {
  uint64_t id = 0;
  uint32_t from_conn = 0;  // the replying thread's connection
  int64_t result = 0;
  uint8_t handled = 0;  // 0 when the window was gone
  std::vector<uint8_t> data;
  VZ_FIELDS(id, from_conn, result, handled, data)
};

struct PostedMessage {
  uint32_t hwnd = 0;
  uint32_t msg = 0;
  uint64_t wparam = 0;
  uint64_t lparam = 0;
  uint32_t time = 0;
  VZ_FIELDS(hwnd, msg, wparam, lparam, time)
};

// A thread's queue is gone (thread ended or process died): sends waiting on it fail.
struct ThreadGone {
  uint32_t conn = 0;
  VZ_FIELDS(conn)
};

}  // namespace vz::proto
