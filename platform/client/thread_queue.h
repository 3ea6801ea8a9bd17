// A thread's message queue and its connection to the station. Other processes deliver
// into the queue, each through a socket pair of its own whose write end the station
// handed it and whose read end it handed this thread (a SenderQueue); the station
// answers requests and sends its own packets on the connection. Packets that arrive
// are sorted into sent messages (handled at the next point the thread pumps), posted
// messages, replies to this thread's sends, and station replies; each kind is taken
// only from where it can come from.
#pragma once

#include <poll.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "protocol/protocol.h"
#include "protocol/sealed_memory.h"
#include "protocol/transport.h"
#include "winbase.h"
#include "winerror.h"
#include "winuser.h"

namespace vz::client {

inline constexpr uint64_t kNoDeadline = UINT64_MAX;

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
  // Why the calling thread's last connection failed; empty when none has.
  static const std::string& station_error();
  // Forgets the calling thread's queue in a child after fork.
  static void abandon_after_fork();

  explicit ThreadQueue(transport::Fd fd);
  ~ThreadQueue();

  uint32_t conn() const { return conn_; }
  uint32_t tid() const { return tid_; }
  uint32_t desktop() const { return desktop_; }
  void set_desktop(uint32_t d) { desktop_ = d; }
  // The station connection, where station packets (device reads, notices) arrive.
  int fd() const { return fd_.get(); }

  // Sends a request to the station and waits for its reply. Returns 0 or the Windows
  // error code; packets arriving meanwhile are kept for later.
  template <typename Req>
  uint32_t call(const Req& req, typename Req::Reply& rep,
                std::vector<transport::Fd>* fds_out = nullptr) {
    transport::Packet p;
    uint32_t err = call_raw(proto::kind_of<Req>, transport::frame(req), p);
    if (err) return err;
    if (!p.decode(rep)) return ERROR_INVALID_DATA;
    if (fds_out) *fds_out = std::move(p.fds);
    return 0;
  }

  // How many requests this process's threads have made of the station so far.
  static uint64_t requests_made();

  // Waits up to timeout_ms (-1: forever) for packets on the queue and the connection
  // and sorts what arrives. Returns false when the station connection is gone.
  bool wait_packets(int timeout_ms);
  // Sorts whatever has already arrived, without waiting.
  bool poll_packets() { return wait_packets(0); }
  // Takes the first packet waiting on the station connection, such as a device read's
  // completion; messages from other threads stay queued for the next message pump.
  bool take_station_packet();

  // Runs the procedures of messages other threads have sent to this thread.
  void handle_sends();
  bool has_sends() const { return !sends_.empty(); }

  // Puts a packet into another thread's queue (or the station connection), draining
  // our own while theirs is full, until deadline_ms: then kAgain.
  transport::Result write_to(int endpoint_fd, const std::vector<uint8_t>& bytes,
                             uint64_t deadline_ms = kNoDeadline);
  // Replies to a sent message.
  void reply(const proto::SentMessage& m, LRESULT result, bool handled, std::vector<uint8_t> data);

  // The pump table: senders read it to tell a hung thread from a busy one.
  void mark_pumped();
  void set_waiting(bool waiting);

  // Sends: ids this thread is waiting for, and the replies that came. A reply counts
  // only from the thread the message went to (conn, of process pid).
  uint64_t new_send_id() { return ++last_send_id_; }
  void expect(uint64_t id, uint32_t conn, uint32_t pid) { awaited_[id] = {conn, pid}; }
  void forget(uint64_t id) {
    awaited_.erase(id);
    replies_.erase(id);
  }
  proto::SentReply* reply_for(uint64_t id);
  bool is_gone(uint32_t conn) const { return gone_.count(conn) != 0; }
  bool station_lost() const { return station_lost_; }

  // The text length of a list item as another thread's window last told this thread
  // (CB_GETLBTEXTLEN, LB_GETTEXTLEN): the caller's buffer for that text holds that
  // many characters and a NUL, so no more is copied into it.
  void remember_length(uint32_t hwnd, UINT msg, WPARAM index, LRESULT length) {
    told_ = {hwnd, msg, index, length};
  }
  bool told_length(uint32_t hwnd, UINT msg, WPARAM index, LRESULT& length) const {
    if (told_.hwnd != hwnd || told_.msg != msg || told_.index != index) return false;
    length = told_.length;
    return true;
  }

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
  static constexpr size_t kQueuesPerSender = 4;
  static constexpr size_t kMaxSenderQueues = 256;

  uint32_t call_raw(uint16_t kind, const std::vector<uint8_t>& request, transport::Packet& reply,
                    const int* fds = nullptr, size_t nfds = 0);
  bool hello();
  // Takes the packets waiting on fd (all of them, or only the first); false when the
  // station connection has closed.
  bool take_packets(size_t source, bool all);
  // Sorts a packet from the station (from_pid 0) or from a sender's queue.
  void sort(transport::Packet& p, uint32_t from_pid);
  // A new sender's queue, from the station; the oldest of a sender's are let go past
  // kQueuesPerSender, and none beyond kMaxSenderQueues is taken.
  void add_sender_queue(uint32_t pid, transport::Fd fd);
  void drop_sender_queue(size_t source);

  // Sources of packets: the station connection, then one queue per sending process.
  // watched_ mirrors them for poll.
  struct Source {
    int fd = -1;
    uint32_t pid = 0;     // 0: the station
    transport::Fd owned;  // a sender's queue; the station connection is fd_
    bool fresh = false;   // added since the last poll, which could not see it
  };

  transport::Fd fd_;
  std::vector<Source> sources_;  // [0] is the station connection; the rest are owned
  std::vector<pollfd> watched_;
  uint32_t conn_ = 0;
  uint32_t tid_ = 0;
  uint32_t desktop_ = 0;
  SharedMapping pump_page_;  // this thread's pump slot, which only it writes
  proto::PumpSlot* pump_ = nullptr;
  bool station_lost_ = false;
  bool drain_queue_ = false;  // a thread has ended: take all its replies before going on
  bool abandoned_ = false;
  uint64_t last_send_id_ = 0;
  std::deque<proto::SentMessage> sends_;
  std::deque<MSG> posted_;
  struct Awaited {
    uint32_t conn = 0;
    uint32_t pid = 0;
  };
  std::unordered_map<uint64_t, Awaited> awaited_;
  std::unordered_map<uint64_t, proto::SentReply> replies_;
  std::set<uint32_t> gone_;
  std::vector<Timer> timers_;
  std::vector<IncomingSend*> handling_;
  struct ToldLength {
    uint32_t hwnd = 0;
    UINT msg = 0;
    WPARAM index = 0;
    LRESULT length = 0;
  } told_;
  transport::Packet scratch_;
};

}  // namespace vz::client
