// A thread's connection to the station: introducing itself, reaching other threads'
// queues, leaving, and ending the station.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/basics.h"

namespace vz::proto {

// Carries, as an attached descriptor, the live-window table (protocol/tables.h).
struct HelloReply {
  uint32_t conn = 0;
  uint32_t desktop = 0;
  VZ_FIELDS(conn, desktop)
};
// Brings, as an attached descriptor, the thread's pump slot: a thread that gives one
// has a queue that other threads can reach; without it, no other thread can.
struct Hello {
  using Reply = HelloReply;
  uint32_t version = kVersion;
  uint32_t pid = 0;
  uint32_t tid = 0;
  std::string exe;
  std::string desktop;  // desktop the process was started on; empty for "Default"
  VZ_FIELDS(version, pid, tid, exe, desktop)
};

struct Shutdown {
  using Reply = Empty;
  VZ_FIELDS()
};

// The reply carries, as attached descriptors, a write end into that thread's queue
// (it delivers into the queue and reads nothing) and the thread's pump slot. The end
// is the asking process's own: the station makes a socket pair for each request and
// hands the read side to the thread as a SenderQueue, so whatever one holder does to
// its end (shut it down, shrink its buffer) touches no other sender.
struct EndpointReply {
  uint32_t conn = 0;
  uint32_t pid = 0;
  uint32_t tid = 0;
  VZ_FIELDS(conn, pid, tid)
};
struct GetEndpoint {
  using Reply = EndpointReply;
  uint32_t conn = 0;
  VZ_FIELDS(conn)
};

// Sent by the station on a thread's connection, with the read side of a new queue
// attached: from now on process pid may deliver into the thread through it. Only
// the station's word says who writes into which queue.
struct SenderQueue {
  uint32_t pid = 0;
  VZ_FIELDS(pid)
};

// A thread that ends says so first: its windows are gone by the time it has ended,
// as on Windows, rather than whenever the station notices the closed connection.
struct Leave {
  using Reply = Empty;
  VZ_FIELDS()
};

}  // namespace vz::proto
