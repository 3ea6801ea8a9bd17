// The station's connections, one per client thread, and the packets waiting to go out
// on each. A connection is also the thread's queue as far as the station knows it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "protocol/transport.h"
#include "station/poller.h"
#include "station/station_log.h"

namespace vz::station {

using transport::Fd;
using transport::Packet;

struct Outgoing {
  std::vector<uint8_t> bytes;
  std::vector<Fd> fds;  // descriptors sent along
};

// Descriptors a request brought along, and those its reply carries.
struct Attached {
  std::vector<Fd> in;
  std::vector<Fd> out;
};

struct Conn {
  uint32_t id = 0;
  Fd fd;
  pid_t pid = 0;
  uint32_t tid = 0;
  std::string program;  // the executable's file name, as the thread's Hello gave it
  bool greeted = false;
  uint32_t desktop = 1;
  // The thread's pump slot (protocol/tables.h); a thread that gave none has no queue
  // and only makes requests.
  Fd pump;
  std::set<uint32_t> holders;  // connections that hold a write end into this queue
  std::deque<Outgoing> outbox;
  size_t outbox_bytes = 0;
  bool waiting_out = false;
  bool overflowed = false;  // stopped reading: to be dropped, nothing more is queued
};

class Connections {
 public:
  Connections(Poller& poller, StationLog& log) : poller_(poller), log_(log) {}

  // A new connection of process pid, watched for input from now on.
  Conn& add(Fd fd, pid_t pid);
  Conn* find(uint32_t id);
  // The greeted connection of thread tid, or null.
  Conn* find_thread(uint32_t tid);
  // Forgets the connection (closing its socket); returns its holders.
  std::set<uint32_t> remove(uint32_t id);
  bool empty() const { return conns_.empty(); }
  const std::map<uint32_t, Conn>& all() const { return conns_; }
  std::vector<uint32_t> of_process(pid_t pid) const;
  // The desktops threads are on.
  std::set<uint32_t> desktops() const;

  // Queues a packet (and descriptors to go along) and sends what the socket takes.
  // A connection that has stopped reading is marked overflowed and shut down once what
  // waits for it passes its bound, its process's or the station's (the log says so);
  // the server drops it when it sees the hang-up.
  void queue(Conn& c, std::vector<uint8_t> bytes, std::vector<Fd> fds = {});
  // The same for a connection that may be gone by now (then nothing is sent).
  void queue(uint32_t conn, std::vector<uint8_t> bytes);
  void flush(Conn& c);
  void flush_all();
  // Called when a connection whose socket was full has taken everything waiting for it.
  void on_drained(std::function<void(Conn&)> hook) { drained_.push_back(std::move(hook)); }

  // Bytes waiting in the station for the connections of a process, and for all.
  size_t waiting_for(pid_t pid) const;
  size_t waiting_total() const { return waiting_total_; }

 private:
  // Gives up on a connection that does not read: its backlog goes, the client sees
  // the end.
  void overflow(Conn& c, const char* bound);
  void count_waiting(const Conn& c, size_t bytes);
  void uncount_waiting(const Conn& c, size_t bytes);

  Poller& poller_;
  std::vector<std::function<void(Conn&)>> drained_;
  StationLog& log_;
  std::map<uint32_t, Conn> conns_;
  uint32_t next_conn_ = 1;
  std::map<pid_t, size_t> waiting_by_pid_;
  size_t waiting_total_ = 0;
};

}  // namespace vz::station
