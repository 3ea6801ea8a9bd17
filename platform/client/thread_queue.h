// A thread's message queue: its own connection to the station. Packets that arrive
// are sorted into sent messages (handled at the next point the thread pumps), posted
// messages, replies to this thread's sends, and station replies.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <unordered_map>
#include <vector>

#include "protocol/protocol.h"
#include "protocol/transport.h"
#include "winbase.h"
#include "winerror.h"
#include "winuser.h"

namespace vz::client {

struct Timer {
  uint32_t hwnd = 0;
  UINT_PTR id = 0;
  UINT interval = 0;
  uint64_t due_ms = 0;
  TIMERPROC proc = nullptr;
};

// A message sent to this thread by another one, while its procedure runs.
struct IncomingSend {
  const proto::SentMessage* msg = nullptr;
  bool replied = false;
  std::function<std::vector<uint8_t>(LRESULT)> output;  // what the sender gets back
};

class ThreadQueue {
 public:
  // The calling thread's queue, connecting to the station on first use.
  // Null when no station can be reached (GetLastError tells why).
  static ThreadQueue* current();
  // The calling thread's queue if it has connected already.
  static ThreadQueue* existing();
  // Forgets the calling thread's queue in a child after fork.
  static void abandon_after_fork();

  explicit ThreadQueue(transport::Fd fd);
  ~ThreadQueue();

  uint32_t conn() const { return conn_; }
  uint32_t tid() const { return tid_; }
  uint32_t desktop() const { return desktop_; }
  void set_desktop(uint32_t d) { desktop_ = d; }
  int fd() const { return fd_.get(); }

  // Sends a request to the station and waits for its reply. Returns 0 or the Windows
  // error code; packets arriving meanwhile are kept for later.
  template <typename Req>
  uint32_t call(const Req& req, typename Req::Reply& rep, transport::Fd* fd_out = nullptr) {
    transport::Packet p;
    uint32_t err = call_raw(proto::kind_of<Req>, transport::frame(req), p);
    if (err) return err;
    if (!p.decode(rep)) return ERROR_INVALID_DATA;
    if (fd_out && !p.fds.empty()) *fd_out = std::move(p.fds.front());
    return 0;
  }

  // How many requests this process's threads have made of the station so far.
  static uint64_t requests_made();

  // Waits up to timeout_ms (-1: forever) for packets and sorts what arrives.
  // Returns false when the station connection is gone.
  bool wait_packets(int timeout_ms);
  // Sorts whatever has already arrived, without waiting.
  bool poll_packets() { return wait_packets(0); }

  // Runs the procedures of messages other threads have sent to this thread.
  void handle_sends();
  bool has_sends() const { return !sends_.empty(); }

  // Puts a packet into another thread's queue, draining our own while theirs is full.
  transport::Result write_to(int endpoint_fd, const std::vector<uint8_t>& bytes);
  // Replies to a sent message.
  void reply(const proto::SentMessage& m, LRESULT result, bool handled, std::vector<uint8_t> data);

  // The pump table: senders read it to tell a hung thread from a busy one.
  void mark_pumped();
  void set_waiting(bool waiting);

  // Sends: ids this thread is waiting for, and the replies that came.
  uint64_t new_send_id() { return ++last_send_id_; }
  void expect(uint64_t id) { awaited_.insert(id); }
  void forget(uint64_t id) {
    awaited_.erase(id);
    replies_.erase(id);
  }
  proto::SentReply* reply_for(uint64_t id);
  bool is_gone(uint32_t conn) const { return gone_.count(conn) != 0; }
  bool station_lost() const { return station_lost_; }

  std::deque<MSG>& posted() { return posted_; }
  std::vector<Timer>& timers() { return timers_; }
  std::vector<IncomingSend*>& handling() { return handling_; }
  int send_depth = 0;
  bool quit_posted = false;
  int quit_code = 0;
  LONG last_message_time = 0;

  // Packets of kinds other areas handle (device I/O completions and the like).
  using PacketHandler = std::function<void(ThreadQueue&, const transport::Packet&)>;
  static void register_handler(uint16_t kind, PacketHandler handler);

 private:
  uint32_t call_raw(uint16_t kind, const std::vector<uint8_t>& request, transport::Packet& reply);
  bool hello();
  void sort(transport::Packet& p);

  transport::Fd fd_;
  uint32_t conn_ = 0;
  uint32_t tid_ = 0;
  uint32_t desktop_ = 0;
  uint32_t slot_ = 0;
  bool station_lost_ = false;
  bool abandoned_ = false;
  uint64_t last_send_id_ = 0;
  std::deque<proto::SentMessage> sends_;
  std::deque<MSG> posted_;
  std::set<uint64_t> awaited_;
  std::unordered_map<uint64_t, proto::SentReply> replies_;
  std::set<uint32_t> gone_;
  std::vector<Timer> timers_;
  std::vector<IncomingSend*> handling_;
  transport::Packet scratch_;
};

}  // namespace vz::client
